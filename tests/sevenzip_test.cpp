// The native 7z reader on archives 7-Zip makes at test time, compared with what `7z l -slt` and
// libarchive list of the same archive; on byte-built archives for what the tools don't make
// (headers packed by LZMA2 or behind the x86 filter, anti-items, broken UTF-16, sizes that lie);
// on damaged copies; and on the shared corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "readers/crc32.h"
#include "readers/readers.h"
#include "readers/times.h"
#include "tests/sevenzip_builder.h"
#include "tests/support/corpus.h"
#include "tests/support/listing_checks.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_support.h"

namespace orvalen::test {
namespace {

namespace sz = sevenzip;

ReadOutcome Read(const ArchiveFile& file, bool folders = false, std::string_view pattern = "*") {
  QuietHooks hooks;
  return ListSevenZipMatches(file, NameGlobMatcher(pattern), folders, hooks);
}

ReadOutcome ReadThroughLibarchive(const ArchiveFile& file) {
  QuietHooks hooks;
  return ListLibarchiveMatches(file, LibarchiveFormat::k7z, NameGlobMatcher("*"), false, hooks);
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// One entry as `7z l -slt` prints it.
struct ToolEntry {
  std::string path;
  bool folder = false;
  bool anti = false;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
  std::uint32_t modifiedNanos = 0;
};

// "2026-12-13 20:40:43.0562359" (UTC: the listing runs with TZ=UTC); p7zip prints no fraction.
void ParseTime(const std::string& text, ToolEntry& entry) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    return;
  }
  entry.modified = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) {
    std::string digits = text.substr(dot + 1);
    digits.resize(9, '0');
    entry.modifiedNanos = static_cast<std::uint32_t>(std::stoul(digits));
  }
}

std::vector<ToolEntry> ToolListing(const std::string& tool, const std::string& archive) {
  const std::string out = archive + ".slt";
  EXPECT_EQ(RunCommand("TZ=UTC " + tool + " l -slt '" + archive + "' > '" + out + "' 2>/dev/null"),
            0);
  std::vector<ToolEntry> entries;
  bool inEntries = false;
  for (const std::string& line : ReadLines(out)) {
    if (line == "----------") {
      inEntries = true;
      continue;
    }
    if (!inEntries) continue;
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 3);
    if (key == "Path") {
      entries.push_back({});
      entries.back().path = Backslashed(value);
    } else if (entries.empty()) {
      continue;
    } else if (key == "Folder") {
      entries.back().folder = value == "+";
    } else if (key == "Attributes") {
      entries.back().folder = entries.back().folder || value.starts_with("D");
    } else if (key == "Anti") {
      entries.back().anti = value == "+";
    } else if (key == "Size" && !value.empty()) {
      entries.back().size = std::stoull(value);
    } else if (key == "Modified" && !value.empty()) {
      ParseTime(value, entries.back());
    }
  }
  return entries;
}

// Every folder the tool lists, with every parent of every entry.
std::set<std::string> FoldersOf(const std::vector<ToolEntry>& entries) {
  std::set<std::string> out;
  for (const ToolEntry& e : entries) {
    if (e.anti) continue;
    for (std::size_t cut = e.path.find('\\'); cut != std::string::npos;
         cut = e.path.find('\\', cut + 1)) {
      out.insert(e.path.substr(0, cut));
    }
    if (e.folder) out.insert(e.path);
  }
  return out;
}

std::set<std::string> AsSet(const MatchList& list) {
  return {list.begin(), list.end()};
}

// The reader's files and folders against the tool's listing and libarchive's: names in order,
// sizes and times; and the method, which only the native reader gives.
void CompareWithTools(const std::string& tool, const std::string& path) {
  const std::vector<ToolEntry> expected = ToolListing(tool, path);
  MemoryFile memory;
  const std::string bytes = ReadFile(path);
  const ArchiveFile file = memory.Open(bytes);
  const ReadOutcome files = Read(file);
  const ReadOutcome folders = Read(file, true);
  EXPECT_EQ(files.problem, FailureKind::kNone);
  EXPECT_EQ(ListingFault(files.matches, folders.matches, bytes.size()), "");
  std::vector<const ToolEntry*> expectedFiles;
  for (const ToolEntry& e : expected) {
    if (!e.folder && !e.anti) expectedFiles.push_back(&e);
  }
  ASSERT_EQ(files.matches.size(), expectedFiles.size());
  for (std::size_t i = 0; i < expectedFiles.size(); ++i) {
    const ToolEntry& want = *expectedFiles[i];
    const EntryDetails& got = files.matches.Details(i);
    EXPECT_EQ(files.matches[i], want.path);
    EXPECT_EQ(got.size, want.size) << want.path;
    if (want.modified) {
      EXPECT_EQ(got.modified, *want.modified) << want.path;
      EXPECT_EQ(got.modifiedNanos, want.modifiedNanos) << want.path;
    }
    if (want.size > 0) {
      EXPECT_NE(got.method, nullptr) << want.path;
    }
  }
  EXPECT_EQ(AsSet(folders.matches), FoldersOf(expected));

  const ReadOutcome through = ReadThroughLibarchive(file);
  ASSERT_EQ(through.matches, files.matches);
  for (std::size_t i = 0; i < files.matches.size(); ++i) {
    EXPECT_EQ(through.matches.Details(i).size, files.matches.Details(i).size);
    EXPECT_EQ(through.matches.Details(i).modified, files.matches.Details(i).modified);
    EXPECT_EQ(through.matches.Details(i).Encrypted(), files.matches.Details(i).Encrypted());
  }
}

struct ToolCase {
  const char* name;
  const char* switches;
  const char* method;  // of every file with data
  bool encrypted;
};

void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

const ToolCase kToolCases[] = {
    {"defaults: solid LZMA2, LZMA header", "", "LZMA2", false},
    {"plain header", "-mhc=off", "LZMA2", false},
    {"not solid", "-ms=off", "LZMA2", false},
    {"LZMA data", "-m0=LZMA", "LZMA", false},
    {"PPMd data", "-m0=PPMd", "PPMD", false},
    {"BCJ2 filter", "-m0=BCJ2 -m1=LZMA2 -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3", "LZMA2",
     false},
    {"stored", "-mx=0", "Copy", false},
    {"encrypted data", "-psecret", "LZMA2", true},
};

// What the tools pack: an empty file, empty folders, names outside the Basic Multilingual Plane
// (surrogate pairs in UTF-16), a long name.
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"readme.txt", "read me\n"},
    {"empty.txt", ""},
    {"a/b/c/deep.c", "int main;\n"},
    {"\xE6\x8A\xA5\xE5\x91\x8A/\xE8\xAF\xB4\xE6\x98\x8E \xF0\x9F\x98\x80.txt", "shuo ming\n"},
    {std::string(200, 'L') + ".txt", "long\n"},
};

class ToolMade : public ::testing::TestWithParam<ToolCase> {
 protected:
  void Make(const std::string& tool, const std::string& extra = {}) {
    for (const auto& [name, data] : kTree) dir_.Write("src/" + name, data);
    dir_.MakeFolder("src/empty folder/inner");
    ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "/src' && " + tool + " a -bd -y " +
                         GetParam().switches + extra + " ../x.7z . >/dev/null 2>&1"),
              0);
    path_ = dir_.Path() + "/x.7z";
  }
  TempDir dir_;
  std::string path_;
};

TEST_P(ToolMade, ListsWhat7zAndLibarchiveList) {
  for (const char* tool : {"7zz", "7z"}) {
    if (!HaveTool(tool)) continue;
    SCOPED_TRACE(tool);
    Make(tool);
    CompareWithTools(tool, path_);
    MemoryFile memory;
    const ReadOutcome files = Read(memory.Open(ReadFile(path_)));
    for (std::size_t i = 0; i < files.matches.size(); ++i) {
      const EntryDetails& d = files.matches.Details(i);
      if (d.size == 0) continue;
      EXPECT_STREQ(d.method, GetParam().method) << files.matches[i];
      EXPECT_EQ(d.Encrypted(), GetParam().encrypted) << files.matches[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SevenZip, ToolMade, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A packed size is known for a file alone in its folder, not for one of a solid block.
TEST(SevenZip, PackedSizeIsKnownOnlyOutsideSolidBlocks) {
  const std::string tool = FirstTool({"7zz", "7z"});
  if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  dir.Write("src/one.txt", std::string(5000, 'a'));
  dir.Write("src/two.txt", std::string(7000, 'b'));
  for (const std::string solid : {"on", "off"}) {
    ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/src' && " + tool + " a -bd -y -ms=" + solid +
                         " ../" + solid + ".7z . >/dev/null 2>&1"),
              0);
    MemoryFile memory;
    const ReadOutcome files = Read(memory.Open(ReadFile(dir.Path() + "/" + solid + ".7z")));
    ASSERT_EQ(files.matches.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      const EntryDetails& d = files.matches.Details(i);
      EXPECT_EQ(d.HasPacked(), solid == "off") << solid << " " << files.matches[i];
      if (d.HasPacked()) {
        EXPECT_GT(d.packed, 0U);
        EXPECT_LT(d.packed, d.size);
      }
    }
  }
}

// Thousands of entries with long Unicode names, in one solid block and a packed header.
TEST(SevenZip, ManyEntriesWithLongUnicodeNames) {
  const std::string tool = FirstTool({"7zz", "7z"});
  if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  const std::string stem = "\xE6\x96\x87\xE4\xBB\xB6\xF0\x9F\x93\x81" + std::string(60, 'n');
  for (int folder = 0; folder < 20; ++folder) {
    for (int i = 0; i < 150; ++i) {
      dir.Write("src/d" + std::to_string(folder) + "/" + stem + std::to_string(i) + ".txt",
                i % 7 == 0 ? "" : std::to_string(i));
    }
  }
  ASSERT_EQ(
      RunCommand("cd '" + dir.Path() + "/src' && " + tool + " a -bd -y ../x.7z . >/dev/null 2>&1"),
      0);
  CompareWithTools(tool, dir.Path() + "/x.7z");
}

// ---------------------------------------------------------------------------------------------
// Byte-built archives

const std::vector<sz::Entry> kEntries = {
    sz::File(u"top.txt", "top", 132000000000000000ULL),
    sz::Folder(u"stored"),
    sz::Folder(u"stored/empty"),
    sz::File(u"stored/empty file.txt", ""),
    sz::File(u"x/y/\u62A5\u544A \U0001F600.txt", "pair"),
    // A FILETIME whose bytes the x86 filter changes (E8, then a fourth byte of zero): a header
    // packed behind the filter reads right only when it is undone.
    sz::File(u"filtered.bin", "f", 0x332211E8ULL),
};
const MatchList kFiles = {"top.txt", "stored\\empty file.txt",
                          "x\\y\\\xE6\x8A\xA5\xE5\x91\x8A \xF0\x9F\x98\x80.txt", "filtered.bin"};
const std::set<std::string> kFolders = {"stored", "stored\\empty", "x", "x\\y"};

// The header packed by BZip2, which only libarchive unpacks here; empty when bzip2 is missing.
std::string BzipPackedArchive(const std::vector<sz::Entry>& entries) {
  if (!HaveTool("bzip2")) return {};
  TempDir dir;
  const std::string header = sz::PlainHeader(entries);
  dir.Write("header", header);
  if (RunCommand("bzip2 -c '" + dir.Path() + "/header' > '" + dir.Path() + "/header.bz2'") != 0) {
    return {};
  }
  const sz::PackedHeader packed{ReadFile(dir.Path() + "/header.bz2"),
                                sz::Number(1) + "\x03\x04\x02\x02"};
  std::string body;
  for (const sz::Entry& e : entries) body += e.data;
  const std::string next =
      sz::EncodedHeader(packed, body.size(), header.size(), Crc32(header), false);
  return sz::Seal(body + packed.stream + next, next.size());
}

struct PackingCase {
  const char* name;
  std::string archive;
  bool native;  // read by the native reader, not handed to libarchive
};

TEST(SevenZip, HeadersPackedEveryWayList) {
  const PackingCase cases[] = {
      {"plain", sz::Build(kEntries, sz::Packing::kPlain), true},
      {"stored", sz::Build(kEntries, sz::Packing::kCopy), true},
      {"LZMA", sz::Build(kEntries, sz::Packing::kLzma), true},
      {"LZMA2", sz::Build(kEntries, sz::Packing::kLzma2), true},
      // libarchive 3.6 refuses this one ("Unexpected codec ID"); 7-Zip lists it.
      {"x86 then LZMA", sz::Build(kEntries, sz::Packing::kX86Lzma), true},
      {"BZip2: handed to libarchive", BzipPackedArchive(kEntries), false},
  };
  MemoryFile memory;
  for (const PackingCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.archive.empty()) continue;  // no bzip2 to make it
    const ArchiveFile file = memory.Open(c.archive);
    const ReadOutcome files = Read(file);
    EXPECT_EQ(files.problem, FailureKind::kNone);
    ASSERT_EQ(files.matches, kFiles);
    EXPECT_EQ(AsSet(Read(file, true).matches), kFolders);
    // libarchive names no method: the native reader's "Copy" shows which of the two listed.
    EXPECT_EQ(files.matches.Details(0).method != nullptr, c.native);
    const EntryDetails& top = files.matches.Details(0);
    EXPECT_EQ(top.size, 3U);
    EXPECT_EQ(top.modified, 1555526400);  // 132000000000000000 hundred-nanoseconds since 1601
    const EntryDetails& empty = files.matches.Details(1);
    EXPECT_EQ(empty.size, 0U);
    EXPECT_FALSE(empty.HasModified());
    // libarchive gives no time before 1970.
    if (!c.native) continue;
    const EntryDetails& filtered = files.matches.Details(3);
    EXPECT_EQ(filtered.modified * 10'000'000 + filtered.modifiedNanos / 100,
              0x332211E8LL - 11'644'473'600LL * 10'000'000);
  }
}

TEST(SevenZip, AnArchiveOfNothingListsNothing) {
  MemoryFile memory;
  const ReadOutcome outcome = Read(memory.Open(sz::Seal("", 0)));
  EXPECT_TRUE(outcome.matches.empty());
  EXPECT_EQ(outcome.problem, FailureKind::kNone);
}

// An anti-item marks a deletion in an update: nothing that the archive holds.
TEST(SevenZip, AntiItemsAreNotListed) {
  MemoryFile memory;
  const ArchiveFile file = memory.Open(
      sz::Build({sz::File(u"kept.txt"), sz::Anti(u"gone.txt"), sz::Anti(u"gone dir/x.txt")}));
  EXPECT_EQ(Read(file).matches, MatchList({"kept.txt"}));
  EXPECT_TRUE(Read(file, true).matches.empty());
}

// UTF-16 that is not well formed: each lone surrogate becomes U+FFFD, the rest stays.
TEST(SevenZip, BrokenUtf16TakesReplacementCharacters) {
  const struct {
    const char* name;
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {"pair", u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low surrogate", std::u16string(u"a") + char16_t(0xDE00) + u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {"high surrogate last", std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD"},
      {"two highs, then a low",
       std::u16string(u"a") + char16_t(0xD83D) + char16_t(0xD83D) + char16_t(0xDE00),
       "a\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  MemoryFile memory;
  for (const auto& c : cases) {
    const ReadOutcome outcome = Read(memory.Open(sz::Build({sz::File(c.units)})));
    EXPECT_EQ(outcome.matches, MatchList({c.utf8})) << c.name;
  }
}

TEST(SevenZip, AbortStopsAtTheNextEntry) {
  std::vector<sz::Entry> entries;
  for (int i = 0; i < 50; ++i) {
    entries.push_back(sz::File(u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))));
  }
  MemoryFile memory;
  const ArchiveFile file = memory.Open(sz::Build(entries, sz::Packing::kLzma));
  AbortAfterPumps hooks(10);
  const ReadOutcome outcome = ListSevenZipMatches(file, NameGlobMatcher("*"), false, hooks);
  EXPECT_EQ(outcome.problem, FailureKind::kNone) << "an abort is no failure of the archive";
  // One pump for the packed header, then one at every entry.
  EXPECT_EQ(outcome.matches.size(), 9U);
  EXPECT_EQ(hooks.Pumps(), 11);
}

// The archive's dictionary size says 4 GiB; a header of a few hundred bytes needs a dictionary
// no larger than itself, and the listing runs in a process that can't find 64 MiB more.
TEST(SevenZip, HeaderDictionaryIsNoLargerThanTheHeader) {
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address space limit under AddressSanitizer";
  std::string bytes = sz::Build(kEntries, sz::Packing::kLzma);
  const std::string props = std::string("\x23\x03\x01\x01\x05\x5D", 6);
  const std::size_t at = bytes.rfind(props);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + props.size(), 4, "\xFF\xFF\xFF\xFF");
  bytes = sz::Reseal(bytes);
  MemoryFile memory;
  const ArchiveFile file = memory.Open(bytes);
  EXPECT_EQ(RunInChild([&] {
              if (!LimitAddressSpaceGrowth(64 << 20)) return 2;
              const ReadOutcome outcome = Read(file);
              return outcome.matches == kFiles && outcome.problem == FailureKind::kNone ? 0 : 1;
            }),
            0);
}

// The packed header is read with the end header when it lies just before it, and on its own
// anywhere else: wherever the gap between them ends, in or out of what is read ahead.
TEST(SevenZip, APackedHeaderAnyDistanceBeforeTheEndHeaderIsRead) {
  const std::string header = sz::PlainHeader(kEntries);
  const sz::PackedHeader packed = sz::Pack(header, sz::Packing::kLzma);
  MemoryFile memory;
  for (const std::size_t gap : {0U, 1U, 5000U, 8191U, 8192U, 8193U, 9000U, 40000U}) {
    const std::string next = sz::EncodedHeader(packed, 3, header.size(), Crc32(header), false);
    const std::string archive =
        sz::Seal("abc" + packed.stream + std::string(gap, 'x') + next, next.size());
    const ReadOutcome outcome = Read(memory.Open(archive));
    EXPECT_EQ(outcome.matches, kFiles) << gap;
    EXPECT_EQ(outcome.problem, FailureKind::kNone) << gap;
  }
}

// A packed header's unpacked size is the archive's word only: past 256 MiB it is refused, and
// below that the memory grows with what the stream really holds.
TEST(SevenZip, HeaderSizesThatLieAreRefusedWithoutTheMemory) {
  const std::string header = sz::PlainHeader(kEntries);
  const sz::PackedHeader packed = sz::Pack(header, sz::Packing::kLzma);
  const auto claiming = [&](std::uint64_t size) {
    const std::string next = sz::EncodedHeader(packed, 0, size, 0, false);
    return sz::Seal(packed.stream + next, next.size());
  };
  MemoryFile memory;
  {
    const ReadOutcome outcome = Read(memory.Open(claiming(300ULL << 20)));
    EXPECT_TRUE(outcome.matches.empty());
    EXPECT_EQ(outcome.problem, FailureKind::kCatalogueTooLarge);
  }
  const ArchiveFile file = memory.Open(claiming(200ULL << 20));
  if (!kAddressSpaceLimits) GTEST_SKIP() << "no address space limit under AddressSanitizer";
  EXPECT_EQ(RunInChild([&] {
              if (!LimitAddressSpaceGrowth(64 << 20)) return 2;
              const ReadOutcome outcome = Read(file);
              return outcome.matches.empty() && outcome.problem == FailureKind::kDamaged ? 0 : 1;
            }),
            0);
}

// Every byte of a plain header changed in turn, with the CRCs made to fit again: the parser
// itself meets the damage, returns, and lists only well-formed paths.
TEST(SevenZip, EveryHeaderByteChangedIsSurvived) {
  const std::string whole = sz::Build(kEntries);
  const std::size_t headerSize = sz::PlainHeader(kEntries).size();
  MemoryFile memory;
  for (std::size_t i = whole.size() - headerSize; i < whole.size(); ++i) {
    for (const int change : {0x01, 0x80, 0xFF}) {
      std::string damaged = whole;
      damaged[i] = static_cast<char>(damaged[i] ^ change);
      const ArchiveFile file = memory.Open(sz::Reseal(damaged));
      const ReadOutcome files = Read(file);
      const ReadOutcome folders = Read(file, true);
      ASSERT_EQ(ListingFault(files.matches, folders.matches, damaged.size()), "")
          << "byte " << i << " ^ " << change;
      EXPECT_LE(files.matches.size(), kEntries.size());
    }
  }
}

// Without the CRCs made to fit, any change to the start header or the header, and any cut that
// loses the header, is damage the reader names, with nothing listed.
TEST(SevenZip, DamagedOrCutHeadersAreNamedDamaged) {
  const std::string tool = FirstTool({"7zz", "7z"});
  if (tool.empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  for (const auto& [name, data] : kTree) dir.Write("src/" + name, data);
  ASSERT_EQ(
      RunCommand("cd '" + dir.Path() + "/src' && " + tool + " a -bd -y ../x.7z . >/dev/null 2>&1"),
      0);
  const std::string whole = ReadFile(dir.Path() + "/x.7z");
  std::uint64_t nextSize = 0;
  for (std::size_t i = 8; i-- > 0;) {
    nextSize =
        nextSize << 8 | std::uint64_t{static_cast<unsigned char>(whole[sz::kNextHeaderSize + i])};
  }
  MemoryFile memory;
  std::vector<std::size_t> points;
  // Not the version (bytes 6 and 7), which no CRC covers: libarchive, which takes what the
  // native reader does not, reads any version.
  for (std::size_t i = 0; i < sz::kSignatureHeaderSize; ++i) {
    if (i != 6 && i != 7) points.push_back(i);
  }
  for (std::size_t i = whole.size() - nextSize; i < whole.size(); ++i) points.push_back(i);
  for (const std::size_t i : points) {
    std::string damaged = whole;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
    const ReadOutcome outcome = Read(memory.Open(damaged));
    EXPECT_TRUE(outcome.matches.empty()) << "byte " << i;
    // The signature's own bytes make it no 7z archive at all: libarchive then says so.
    EXPECT_NE(outcome.problem, FailureKind::kNone) << "byte " << i;
  }
  for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
    const ReadOutcome outcome = Read(memory.Open(whole.substr(0, cut)));
    EXPECT_TRUE(outcome.matches.empty()) << "cut at " << cut;
    EXPECT_NE(outcome.problem, FailureKind::kNone) << "cut at " << cut;
  }
}

// Every header's CRC is checked, eight bytes at a time: against known values and against the
// bit-by-bit definition, at every length and alignment around the eight-byte steps, and in parts.
TEST(SevenZip, Crc32MatchesItsDefinition) {
  EXPECT_EQ(Crc32(""), 0U);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926U);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
  const auto reference = [](std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char ch : bytes) {
      crc ^= static_cast<unsigned char>(ch);
      for (int k = 0; k < 8; ++k) crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
  };
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 37 + 11);
  for (std::size_t from = 0; from < 9; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); ++length) {
      const std::string_view part = std::string_view(bytes).substr(from, length);
      ASSERT_EQ(Crc32(part), reference(part)) << from << " " << length;
      const std::size_t cut = length / 3;
      ASSERT_EQ(Crc32(part.substr(cut), Crc32(part.substr(0, cut))), reference(part));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The shared corpus

TEST(SevenZipCorpus, ArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("7z", ListSevenZipMatches);
}

}  // namespace
}  // namespace orvalen::test
