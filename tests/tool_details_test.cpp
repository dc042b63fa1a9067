// The readers' details of each entry (size, packed size, modification time, encrypted) against
// what independent tools print for the same archive: `7z l -slt`, `unzip -Z -v`, `lsar -L` and
// `cabextract -l`, on the shared corpus and on archives that zip, 7z and gcab make here. The
// tools and the test run with TZ=UTC, so a time without a zone (DOS) reads the same on both sides.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "readers/readers.h"
#include "tests/support/corpus.h"
#include "tests/support/test_support.h"

namespace orvalen::test {
namespace {

// What a tool says of one entry; a field the tool does not print stays empty.
struct ToolEntry {
  std::string name;  // "\" between components, as the readers give it
  bool folder = false;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> packed;
  std::optional<std::int64_t> modified;  // whole seconds, UTC
  std::optional<bool> encrypted;
  bool ntfsTime = false;  // a ZIP entry with an NTFS time field (unzip tells)
  // lsar's time of a ZIP entry is the one of its DOS fields (it does not read NTFS or PKWARE
  // Unix time fields, and not always the UT one).
  bool dosTimeOnly = false;
};

using Parser = std::vector<ToolEntry> (*)(const std::string& output);

struct Tool {
  std::string name;     // for messages
  std::string command;  // the program and its options; the archive's path follows
  Parser parse;
};

std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string ReaderName(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  while (!name.empty() && name.front() == '\\') name.erase(0, 1);
  while (name.starts_with(".\\")) name.erase(0, 2);
  return name;
}

std::optional<std::uint64_t> Number(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(t);
}

// "2021-03-04 05:06:07" with anything after the seconds (a fraction, a zone of +0000).
std::optional<std::int64_t> IsoTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text.c_str(), " %d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    return std::nullopt;
  }
  return Utc(y, mo, d, h, mi, s);
}

// Splits "key = value" (7z) or "key: value" (lsar, unzip) lines.
std::pair<std::string, std::string> KeyValue(const std::string& line, const std::string& sep) {
  const auto at = line.find(sep);
  if (at == std::string::npos) return {Trim(line), {}};
  return {Trim(line.substr(0, at)), Trim(line.substr(at + sep.size()))};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `7z l -slt`: after the line of dashes, one block of "Key = value" lines per entry.
std::vector<ToolEntry> Parse7z(const std::string& output) {
  std::vector<ToolEntry> entries;
  bool listing = false;
  std::optional<ToolEntry> current;
  const auto flush = [&] {
    if (current && !current->name.empty()) entries.push_back(*current);
    current.reset();
  };
  for (const std::string& line : Lines(output)) {
    if (line.starts_with("----------")) {
      listing = true;
      continue;
    }
    if (!listing) continue;
    if (Trim(line).empty()) {
      flush();
      continue;
    }
    auto [key, value] = KeyValue(line, " = ");
    if (!current) current.emplace();
    if (key == "Path") {
      current->name = ReaderName(value);
    } else if (key == "Folder") {
      current->folder = value == "+";
    } else if (key == "Attributes") {
      if (value.starts_with("D")) current->folder = true;
    } else if (key == "Size") {
      current->size = Number(value);
    } else if (key == "Packed Size") {
      current->packed = Number(value);
    } else if (key == "Modified") {
      current->modified = IsoTime(value);
    } else if (key == "Encrypted") {
      if (value == "+" || value == "-") current->encrypted = value == "+";
    }
  }
  flush();
  return entries;
}

// `lsar -L`: a line "PATH: " starts each entry, its fields follow indented.
// lsar prints "6 bytes", or "5.00 KB (5000 bytes)" from a kilobyte on.
std::optional<std::uint64_t> LsarBytes(const std::string& value) {
  const auto open = value.find('(');
  const std::string bytes = open == std::string::npos ? value : value.substr(open + 1);
  return Number(bytes.substr(0, bytes.find(' ')));
}

std::vector<ToolEntry> ParseLsar(const std::string& output) {
  std::vector<ToolEntry> entries;
  const std::vector<std::string> lines = Lines(output);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.starts_with("  ")) {
      if (line.size() < 2 || !line.ends_with(": ")) continue;
      ToolEntry e;
      e.name = ReaderName(line.substr(0, line.size() - 2));
      if (e.name.ends_with('\\')) {
        e.folder = true;
        e.name.pop_back();
      }
      e.encrypted = false;
      entries.push_back(e);
      continue;
    }
    if (entries.empty()) continue;
    ToolEntry& e = entries.back();
    auto [key, value] = KeyValue(line, ": ");
    if (key == "Size") {
      e.size = LsarBytes(value);
    } else if (key == "Compressed size") {
      e.packed = LsarBytes(value);
    } else if (key == "Last modified") {
      e.modified = IsoTime(value);
    } else if (key == "Is encrypted") {
      e.encrypted = value == "Yes";
    } else if (key == "Is a directory") {
      e.folder = e.folder || value == "Yes";
    } else if (key == "ZipLocalDate") {
      if (const std::optional<std::uint64_t> dos = Number(value)) {
        const auto date = static_cast<int>(*dos >> 16);
        const auto time = static_cast<int>(*dos & 0xFFFF);
        e.dosTimeOnly = e.modified == Utc(1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                          time >> 11, (time >> 5) & 63, (time & 31) * 2);
      }
    }
  }
  return entries;
}

// `unzip -Z -v`: a block per central directory entry. The time is the UT field's UTC line when
// there is one, else the DOS date and time; an entry with an NTFS time field gets none, since
// unzip does not print that time and the DOS one is only its 2-second rounding.
std::vector<ToolEntry> ParseUnzip(const std::string& output) {
  static const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto dosTime = [](const std::string& text) -> std::optional<std::int64_t> {
    int y = 0, d = 0, h = 0, mi = 0, s = 0;
    char month[4] = {};
    if (std::sscanf(text.c_str(), "%d %3s %d %d:%d:%d", &y, month, &d, &h, &mi, &s) != 6) {
      return std::nullopt;
    }
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
      if (std::string(month) == kMonths[m]) return Utc(y, static_cast<int>(m) + 1, d, h, mi, s);
    }
    return std::nullopt;
  };
  std::vector<ToolEntry> entries;
  std::optional<std::int64_t> dos;
  bool wantName = false;
  const std::vector<std::string> lines = Lines(output);
  const auto finish = [&] {
    if (entries.empty()) return;
    ToolEntry& e = entries.back();
    if (!e.modified) e.modified = dos;
    if (e.ntfsTime) e.modified.reset();
  };
  for (const std::string& line : lines) {
    if (line.starts_with("Central directory entry #")) {
      finish();
      entries.emplace_back();
      dos.reset();
      wantName = true;
      continue;
    }
    if (entries.empty()) continue;
    ToolEntry& e = entries.back();
    if (wantName) {
      // unzip may note bytes before the entry's local header ahead of its name.
      if (Trim(line).empty() || line.starts_with("---") || line.starts_with("  There are ")) {
        continue;
      }
      e.name = ReaderName(line.substr(2));
      if (e.name.ends_with('\\')) {
        e.folder = true;
        e.name.pop_back();
      }
      wantName = false;
      continue;
    }
    auto [key, value] = KeyValue(line, ": ");
    if (key == "file security status") {
      e.encrypted = value == "encrypted";
    } else if (key == "file last modified on (DOS date/time)") {
      dos = dosTime(value);
    } else if (key == "file last modified on (UT extra field modtime)" && value.ends_with("UTC")) {
      e.modified = dosTime(value);
    } else if (key == "compressed size") {
      e.packed = Number(value.substr(0, value.find(' ')));
    } else if (key == "uncompressed size") {
      e.size = Number(value.substr(0, value.find(' ')));
    } else if (line.find("ID 0x000a") != std::string::npos) {
      e.ntfsTime = true;
    }
  }
  finish();
  return entries;
}

// `cabextract -l`: "SIZE | DD.MM.YYYY HH:MM:SS | NAME" per file.
std::vector<ToolEntry> ParseCabextract(const std::string& output) {
  static const std::regex kRow(
      R"(^\s*(\d+) \| (\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d) \| (.*)$)");
  std::vector<ToolEntry> entries;
  for (const std::string& line : Lines(output)) {
    std::smatch m;
    if (!std::regex_match(line, m, kRow)) continue;
    ToolEntry e;
    e.size = std::stoull(m[1]);
    e.modified = Utc(std::stoi(m[4]), std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[5]),
                     std::stoi(m[6]), std::stoi(m[7]));
    e.name = ReaderName(m[8]);
    entries.push_back(e);
  }
  return entries;
}

std::string Quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// The tool's output, or nothing when it failed (the archive is one it rejects).
std::optional<std::string> Run(const Tool& tool, const std::string& archive) {
  const std::string line =
      "TZ=UTC " + tool.command + " " + Quoted(archive) + " </dev/null 2>/dev/null";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

std::vector<Tool> Tools(std::initializer_list<const char*> names) {
  std::vector<Tool> tools;
  for (const std::string name : names) {
    if (name == "7z") {
      const std::string sevenZip = FirstTool({"7zz", "7z"});
      if (!sevenZip.empty()) tools.push_back({sevenZip, sevenZip + " l -slt -pnone", Parse7z});
    } else if (name == "unzip" && HaveTool("unzip")) {
      tools.push_back({name, "unzip -Z -v", ParseUnzip});
    } else if (name == "lsar" && HaveTool("lsar")) {
      tools.push_back({name, "lsar -L", ParseLsar});
    } else if (name == "cabextract" && HaveTool("cabextract")) {
      tools.push_back({name, "cabextract -l", ParseCabextract});
    }
  }
  return tools;
}

// What the reader must know about an archive to tell a tool's mistake from its own.
struct ArchiveFacts {
  bool rar4 = false;         // RAR 1.5-4
  bool multiVolume = false;  // one volume of a set
  bool packedPerEntry = true;
};

// Where a tool is known to print something other than what the archive's bytes say, each
// checked on the bytes of the archives where they disagreed; true when the field says nothing
// about the reader.
bool ToolCannotTell(const std::string& tool, const char* field, const ArchiveFacts& facts,
                    bool dosTimeOnly, bool ourKnown, std::int64_t ours, std::int64_t theirs) {
  const std::string f = field;
  // A DOS date of 0 is no date: lsar prints it as 1979-12-31, cabextract as 1979-11-30, while
  // no real DOS date lies before 1980-01-01. The reader says unknown.
  if (f == "modified" && !ourKnown && theirs < Utc(1980, 1, 1, 0, 0, 0)) return true;
  if (tool == "lsar") {
    // lsar may take a ZIP entry's time from its DOS fields (local time of the maker, in 2 s
    // steps) even where an NTFS field holds it to 100 ns in UTC, or a PKWARE Unix or UT field
    // in UTC seconds; 7-Zip and unzip read those, as the reader does.
    if (f == "modified" && dosTimeOnly) return true;
    // lsar ignores RAR 1.5-4's extended time, whose flags may add the odd second to the DOS
    // time's two-second steps: it agrees with the reader's time rounded down to them.
    if (f == "modified" && facts.rar4 && ourKnown && ours - (ours % 2) == theirs) return true;
    // lsar finds the other volumes of a set and adds up the entry's parts in all of them; the
    // reader reads one file and gives the part in it.
    if (f == "packed" && facts.multiVolume) return true;
  }
  return false;
}

// The facts of an archive whose entries are packed in streams of many (7z, CAB).
ArchiveFacts Streamed() {
  ArchiveFacts facts;
  facts.packedPerEntry = false;
  return facts;
}

struct Tally {
  int archives = 0;
  int entries = 0;
  int fields = 0;
};

// Lists the archive with the reader and compares every file entry the tool names with the hit
// of that name. Entries the reader did not list under that name (names the tool decodes another
// way, entries past damage) are only counted; the corpus tests check the names themselves.
void Compare(const std::string& archive, ReaderFn reader, const std::vector<Tool>& tools,
             Tally& tally, ArchiveFacts facts = {}) {
  const ReadOutcome ours = ReadWith(reader, archive, "*", false);
  std::map<std::string, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < ours.matches.size(); ++i) {
    byName[ours.matches[i]].push_back(i);
  }
  ++tally.archives;
  std::vector<std::pair<const Tool*, std::vector<ToolEntry>>> listings;
  for (const Tool& tool : tools) {
    const std::optional<std::string> output = Run(tool, archive);
    if (!output) continue;
    listings.emplace_back(&tool, tool.parse(*output));
  }
  for (const auto& [tool, listing] : listings) {
    std::map<std::string, std::size_t> taken;
    for (const ToolEntry& e : listing) {
      if (e.folder) continue;
      const auto found = byName.find(e.name);
      if (found == byName.end()) continue;
      const std::size_t nth = taken[e.name]++;
      if (nth >= found->second.size()) continue;
      const EntryDetails& d = ours.matches.Details(found->second[nth]);
      ++tally.entries;
      const auto check = [&](const char* field, bool ourKnown, std::int64_t ourValue,
                             const auto& theirs) {
        if (!theirs) return;
        ++tally.fields;
        const auto value = static_cast<std::int64_t>(*theirs);
        if (ourKnown && ourValue == value) return;
        if (ToolCannotTell(tool->name, field, facts, e.dosTimeOnly, ourKnown, ourValue, value))
          return;
        ADD_FAILURE() << archive << "\n  entry " << e.name << ", " << field << ": " << tool->name
                      << " says " << value << ", the reader "
                      << (ourKnown ? std::to_string(ourValue) : std::string("unknown"));
      };
      check("size", d.HasSize(), static_cast<std::int64_t>(d.size), e.size);
      if (facts.packedPerEntry) {
        check("packed", d.HasPacked(), static_cast<std::int64_t>(d.packed), e.packed);
      }
      check("modified", d.HasModified(), d.modified, e.modified);
      const std::optional<int> encrypted =
          e.encrypted ? std::optional<int>(*e.encrypted ? 1 : 0) : std::nullopt;
      check("encrypted", d.encryption != EntryDetails::Encryption::kUnknown, d.Encrypted() ? 1 : 0,
            encrypted);
    }
  }
}

void CompareCorpus(const std::vector<std::string>& folders, ReaderFn reader,
                   const std::vector<Tool>& tools, bool packedPerEntry = true) {
  if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus is not there";
  if (tools.empty()) GTEST_SKIP() << "none of the tools is installed";
  Tally tally;
  for (const std::string& folder : folders) {
    for (const CorpusArchive& archive : LoadCorpus(folder)) {
      if (archive.toolsReject) continue;
      SCOPED_TRACE(archive.name);
      ArchiveFacts facts;
      facts.rar4 = folder == "rar4";
      facts.multiVolume = archive.features.find("multi-volume") != std::string::npos;
      facts.packedPerEntry = packedPerEntry;
      Compare(archive.path, reader, tools, tally, facts);
    }
  }
  std::cout << tally.archives << " archives, " << tally.entries << " entries compared on "
            << tally.fields << " fields\n";
  EXPECT_GT(tally.fields, 0);
}

ReadOutcome ListSevenZip(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                         SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  return ListLibarchiveMatches(file, LibarchiveFormat::k7z, pattern, folderTarget, hooks, encoding);
}

TEST(ToolDetails, CorpusZipAgreesWithTheTools) {
  CompareCorpus({"zip", "zipfamily"}, ListZipMatches, Tools({"7z", "unzip", "lsar"}));
}

TEST(ToolDetails, CorpusRarAgreesWithTheTools) {
  CompareCorpus({"rar4", "rar5"}, ListRarMatches, Tools({"7z", "lsar"}));
}

TEST(ToolDetails, CorpusCabAgreesWithTheTools) {
  // A cabinet stores packed sizes per folder of many files, not per file.
  CompareCorpus({"cab"}, ListCabMatches, Tools({"7z", "cabextract", "lsar"}), false);
}

TEST(ToolDetails, Corpus7zAgreesWithTheTools) {
  // 7z stores packed sizes per stream of many entries: the tools give the stream's on its first
  // entry, the reader none.
  CompareCorpus({"7z"}, ListSevenZip, Tools({"7z", "lsar"}), false);
}

// Archives the tools make here, from files with known times: one stored, one compressed, one
// in a folder; encrypted ones where the tool can.
class MadeByTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("src/plain.txt", "plain text\n");
    dir_.Write("src/sub/packed.txt", std::string(20000, 'p'));
    dir_.Write("src/sub/random.bin", std::string(3000, '\x5a') + "tail");
    Touch("src/plain.txt", "200207180905.10");
    Touch("src/sub/packed.txt", "201912312359.59");
    Touch("src/sub/random.bin", "198001010000.00");
  }
  void Touch(const std::string& file, const std::string& stamp) {
    ASSERT_EQ(RunCommand("TZ=UTC touch -t " + stamp + " " + Quoted(dir_.Path() + "/" + file)), 0);
  }
  // Makes the archive with the command run in src/; false when the tool is missing.
  bool Make(const std::string& tool, const std::string& arguments) {
    if (!HaveTool(tool)) return false;
    return RunCommand("cd " + Quoted(dir_.Path() + "/src") + " && TZ=UTC " + tool + " " +
                      arguments + " >/dev/null 2>&1") == 0;
  }
  std::string Out(const std::string& name) const { return dir_.Path() + "/" + name; }

  TempDir dir_;
};

TEST_F(MadeByTools, ZipArchivesAgreeWithTheTools) {
  struct Case {
    const char* name;
    const char* arguments;  // to zip; the archive's path follows
  };
  const Case cases[] = {
      {"plain.zip", "-q -r -X"},             // DOS times only
      {"extra.zip", "-q -r"},                // Unix time fields
      {"stored.zip", "-q -r -0"},            // stored data
      {"encrypted.zip", "-q -r -P secret"},  // traditional encryption
      {"deflated-fast.zip", "-q -r -1 -X"},
  };
  Tally tally;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = Out(c.name);
    if (!Make("zip", std::string(c.arguments) + " " + Quoted(archive) + " .")) {
      GTEST_SKIP() << "zip is not installed";
    }
    Compare(archive, ListZipMatches, Tools({"7z", "unzip", "lsar"}), tally);
  }
  // 7-Zip writes NTFS times into the ZIPs it makes, and AES with -mem.
  const std::string sevenZip = FirstTool({"7zz", "7z"});
  if (!sevenZip.empty()) {
    for (const char* options : {"-tzip -mtc=on", "-tzip -psecret -mem=AES256"}) {
      const std::string archive = Out(std::string("7z") + std::to_string(tally.archives) + ".zip");
      ASSERT_TRUE(Make(sevenZip, "a " + std::string(options) + " " + Quoted(archive) + " ."));
      Compare(archive, ListZipMatches, Tools({"7z", "unzip", "lsar"}), tally);
    }
  }
  EXPECT_GE(tally.entries, 15 * 2);
}

TEST_F(MadeByTools, SevenZipArchivesAgreeWithTheTools) {
  const std::string sevenZip = FirstTool({"7zz", "7z"});
  if (sevenZip.empty()) GTEST_SKIP() << "7-Zip is not installed";
  Tally tally;
  // -snl keeps a link as a link, whose target 7z stores as the entry's data.
  ASSERT_EQ(RunCommand("ln -s plain.txt " + Quoted(dir_.Path() + "/src/link")), 0);
  for (const char* options : {"", "-ms=off", "-psecret", "-mx=0 -snl"}) {
    const std::string archive = Out("made" + std::to_string(tally.archives) + ".7z");
    ASSERT_TRUE(Make(sevenZip, "a " + std::string(options) + " " + Quoted(archive) + " ."));
    Compare(archive, ListSevenZip, Tools({"7z", "lsar"}), tally, Streamed());
  }
  EXPECT_GE(tally.entries, 4 * 3);
}

TEST_F(MadeByTools, CabinetsAgreeWithTheTools) {
  if (!HaveTool("gcab")) GTEST_SKIP() << "gcab is not installed";
  Tally tally;
  for (const char* options : {"-c", "-c -z"}) {
    const std::string archive = Out("made" + std::to_string(tally.archives) + ".cab");
    ASSERT_TRUE(Make("gcab", std::string(options) + " " + Quoted(archive) +
                                 " plain.txt sub/packed.txt sub/random.bin"));
    Compare(archive, ListCabMatches, Tools({"7z", "cabextract", "lsar"}), tally, Streamed());
  }
  EXPECT_GE(tally.entries, 2 * 3);
}

}  // namespace
}  // namespace orvalen::test
