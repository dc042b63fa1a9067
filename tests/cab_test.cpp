/*
 * Checks how ListCabMatches lists cabinets, both in file searches and in folder searches. Fixtures
 * come from BuildCab plans, sometimes damaged after building through the Built offsets. The same
 * listings are compared with gcab, when it is installed, and with a shared corpus of real cabinets
 * and their expected listings. ReferenceFolders gives the folder listing a folder search should
 * return for a list of paths; the corpus and gcab tests use it as the oracle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "readers/readers.h"
#include "tests/cab_builder.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using namespace test::cab;

MatchList ListBytes(std::string_view bytes, std::string_view pattern, bool folderTarget) {
  // Each call makes a new temporary directory, so no fixture ever reads bytes left over from
  // another.
  const test::TempDir dir;
  const std::string path = dir.Write("fixture.cab", bytes);
  return test::ListWith(ListCabMatches, path, pattern, folderTarget);
}

MatchList Files(const CabPlan& plan, std::string_view pattern = "*") {
  return ListBytes(BuildCab(plan).bytes, pattern, false);
}

MatchList Folders(const CabPlan& plan, std::string_view pattern = "*") {
  return ListBytes(BuildCab(plan).bytes, pattern, true);
}

// The plain quadratic derivation of folders from paths: every prefix before a "\", in order,
// kept unless a prefix equal but for ASCII case came first.
MatchList ReferenceFolders(const std::vector<std::string>& paths) {
  MatchList folders;
  for (const std::string& path : paths) {
    for (std::size_t i = 0; i < path.size(); ++i) {
      // Only backslashes split the path, so paths must be converted first; {"Setup\a", "SETUP\b"}
      // gives {"Setup"}, and a trailing "dir\" gives "dir".
      if (path[i] != '\\') continue;
      const std::string prefix = path.substr(0, i);
      // Each prefix is checked against every folder kept so far, which is quadratic and only meant
      // as a test oracle.
      const bool seen = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
        return EqualsIgnoringAsciiCase(f, prefix);
      });
      if (!seen) folders.push_back(prefix);
    }
  }
  return folders;
}

// ---------------------------------------------------------------------------------------------
// Layouts: the optional parts of the header move the records, never change them.

const std::vector<std::string> kLayoutNames = {"readme.txt", "Setup\\Drivers\\NET.INF",
                                               "Setup\\a.txt"};

struct LayoutCase {
  const char* name;
  std::function<void(CabPlan&)> shape;
  // Cases marked false are left out of the gcab comparison; here that is only the stub case.
  bool gcabReadsIt = true;
};

std::vector<LayoutCase> LayoutCases() {
  return {
      {"plain", [](CabPlan&) {}},
      {"header, folder and data reserves",
       [](CabPlan& s) {
         s.reserve = true;
         s.cbCFHeader = 4;
         s.cbCFFolder = 2;
         s.cbCFData = 3;
       }},
      {"reserve flag with empty reserves", [](CabPlan& s) { s.reserve = true; }},
      {"largest header reserve",
       [](CabPlan& s) {
         s.reserve = true;
         // The largest sizes the fields take, 60000 header bytes and 255 bytes per folder, must
         // still move the records and nothing else.
         s.cbCFHeader = 60000;
         s.cbCFFolder = 255;
       }},
      {"previous cabinet and disk",
       [](CabPlan& s) {
         s.prev = Neighbour{"disk0.cab", "Disk 0"};
       }},
      {"next cabinet with an empty disk name",
       [](CabPlan& s) {
         s.next = Neighbour{"b.cab", ""};
       }},
      {"both neighbours and reserves",
       [](CabPlan& s) {
         s.reserve = true;
         s.cbCFHeader = 7;
         s.cbCFFolder = 9;
         s.cbCFData = 1;
         s.prev = Neighbour{"a.cab", "one"};
         // Names of 255 bytes are the longest a header string may be before its zero byte.
         s.next = Neighbour{std::string(255, 'n'), std::string(255, 'd')};
       }},
      {"three folders with folder reserves",
       [](CabPlan& s) {
         s.cFolders = 3;
         s.reserve = true;
         s.cbCFFolder = 6;
         for (std::size_t i = 0; i < s.entries.size(); ++i) {
           // With three folders, the entries go to folders 0, 1 and 2 in turn.
           s.entries[i].iFolder = static_cast<std::uint16_t>(i % 3);
         }
       }},
      {"stub before the signature", [](CabPlan& s) { s.stub = "MZ\x90 stub MSCF then more"; },
       false},
  };
}

TEST(CabLayouts, OptionalHeaderPartsDoNotChangeTheListing) {
  for (const LayoutCase& c : LayoutCases()) {
    CabPlan plan = Plan(kLayoutNames);
    c.shape(plan);
    EXPECT_EQ(Files(plan), kLayoutNames) << c.name;
    // Folders are taken from the paths alone, so every layout gives the same two folders.
    EXPECT_EQ(Folders(plan), (MatchList{"Setup", "Setup\\Drivers"})) << c.name;
  }
}

TEST(CabLayouts, FixturesAreCabinetsGcabListsTheSame) {
  if (!test::HaveTool("gcab")) GTEST_SKIP() << "gcab is not installed";
  const test::TempDir dir;
  for (const LayoutCase& c : LayoutCases()) {
    if (!c.gcabReadsIt) continue;
    CabPlan plan = Plan(kLayoutNames);
    c.shape(plan);
    const std::string path = dir.Write("layout.cab", BuildCab(plan).bytes);
    // gcab -t prints one name per line; the output file is shown when the command fails.
    ASSERT_EQ(test::RunCommand("gcab -t '" + path + "' >'" + dir.Path() + "/list.txt' 2>&1"), 0)
        << c.name << ": " << test::ReadFile(dir.Path() + "/list.txt");
    EXPECT_EQ(test::ReadLines(dir.Path() + "/list.txt"),
              test::ListWith(ListCabMatches, path, "*", false))
        << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Records: counted by cFiles from coffFiles, each one wholly inside the file.

struct DefectCase {
  const char* name;
  std::function<void(CabPlan&)> shape;
  std::function<void(Built&)> damage;
  MatchList expected;
};

void CutAt(Built& built, std::size_t size) {
  // Cuts the bytes to the given size, shortening the cabinet wherever the cut falls.
  built.bytes.resize(size);
}

void PatchHeader(Built& built, std::size_t field, std::uint64_t value, std::size_t width) {
  // Writes the value little-endian at base + field, so the stub is skipped; 0x1234 over width 2
  // writes 0x34 and then 0x12.
  for (std::size_t i = 0; i < width; ++i) {
    built.bytes[built.base + field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}
void SetCFiles(Built& built, std::uint16_t cFiles) {
  PatchHeader(built, kHeaderCFiles, cFiles, 2);
}
void SetCoffFiles(Built& built, std::uint64_t coffFiles) {
  PatchHeader(built, kHeaderCoffFiles, coffFiles, 4);
}

std::string FakeRecord(std::string_view name) {
  // Uses the same record layout BuildCab writes, in folder 0 with the archive attribute, so a
  // reader that looks in the wrong place would list it.
  return Bytes().U32(1).U32(0).U16(0).U16(0).U16(0).U16(kAttribArchive).Raw(name).U8(0).Str();
}

TEST(CabRecords, DamagedOrUnusualCatalogues) {
  const auto none = [](CabPlan&) {};
  const auto intact = [](Built&) {};
  const auto noData = [](CabPlan& s) { s.withData = false; };
  const MatchList all = {"one.txt", "two.txt", "three.txt"};
  const DefectCase cases[] = {
      // Counting: cFiles records from coffFiles, whatever lies around them.
      {"records after the counted ones are not read",
       [](CabPlan& s) { s.afterFiles = FakeRecord("after.txt"); }, intact, all},
      {"records before coffFiles are not read",
       [](CabPlan& s) { s.beforeFiles = FakeRecord("before.txt"); }, intact, all},
      {"cFiles smaller than the records present",
       none,
       [](Built& b) { SetCFiles(b, 2); },
       {"one.txt", "two.txt"}},
      {"cFiles zero", none, [](Built& b) { SetCFiles(b, 0); }, {}},
      {"cFiles larger than the file can hold", noData, [](Built& b) { SetCFiles(b, 0xFFFF); }, all},
      // coffFiles must point past the header, its reserve, its names and the folder records.
      {"coffFiles outside the file", none, [](Built& b) { SetCoffFiles(b, 0xF0F0F0F0); }, {}},
      {"coffFiles at the end of the file",
       noData,
       [](Built& b) { SetCoffFiles(b, b.bytes.size() - b.base); },
       {}},
      {"coffFiles inside the folder records",
       [](CabPlan& s) { s.cFolders = 2; },
       [](Built& b) { SetCoffFiles(b, b.foldersAt - b.base + 8); },
       {}},
      {"coffFiles inside the header reserve",
       [](CabPlan& s) {
         s.reserve = true;
         // The 20 filler bytes come first, so coffFiles = 40 + 20 points at the fake record inside
         // the reserve; the expected empty list means the whole catalogue is refused.
         s.headerReserve = std::string(20, '\xA5') + FakeRecord("reserve.txt");
       },
       [](Built& b) { SetCoffFiles(b, kHeaderWithReserveSizes + 20); },
       {}},
      {"coffFiles inside a folder reserve",
       [](CabPlan& s) {
         s.reserve = true;
         // foldersAt + 8 is just past the first folder's 8 fixed bytes, which lands inside its
         // 30-byte reserve.
         s.cbCFFolder = 30;
       },
       [](Built& b) { SetCoffFiles(b, b.foldersAt - b.base + 8); },
       {}},
      {"coffFiles inside the neighbour names",
       [](CabPlan& s) {
         // From the first A on, the four names read as a record in folder 0 named inside.txt.
         s.prev = Neighbour{"XXXXXXXXXXAAAAAAA", ""};
         s.next = Neighbour{"", "BBBBBBinside.txt"};
       },
       [](Built& b) { SetCoffFiles(b, b.prevNameAt - b.base + 10); },
       {}},
      // Cut short: the records that end inside the file are listed.
      {"cut inside the second record's name",
       none,
       [](Built& b) { CutAt(b, b.recordAt[1] + 18); },
       {"one.txt"}},
      {"cut inside the second record's fixed part",
       none,
       [](Built& b) { CutAt(b, b.recordAt[1] + 10); },
       {"one.txt"}},
      {"cut right after the last record", noData, intact, all},
      {"last name without its zero byte",
       noData,
       [](Built& b) { b.bytes.pop_back(); },
       {"one.txt", "two.txt"}},
      {"cut inside the previous cabinet's name",
       [](CabPlan& s) {
         s.prev = Neighbour{"previous.cab", "disk"};
       },
       [](Built& b) { CutAt(b, b.prevNameAt + 4); },
       {}},
      {"cut inside the header reserve",
       [](CabPlan& s) {
         s.reserve = true;
         // The reserve starts 40 bytes into the header, so a cut at base + 60 leaves only 20 of
         // its 100 bytes.
         s.cbCFHeader = 100;
       },
       [](Built& b) { CutAt(b, b.base + 60); },
       {}},
      {"cut inside the folder records",
       [](CabPlan& s) { s.cFolders = 3; },
       [](Built& b) { CutAt(b, b.foldersAt + 12); },
       {}},
      // Strings are at most 255 bytes before their zero byte.
      {"neighbour name longer than 255 bytes",
       [](CabPlan& s) {
         // 300 bytes exceed the 255-byte limit, and a header string that cannot be read lists
         // nothing at all.
         s.next = Neighbour{std::string(300, 'n'), "d"};
       },
       intact,
       {}},
      {"file name longer than 255 bytes ends the walk",
       [](CabPlan& s) { s.entries[1].name = std::string(256, 'l'); },
       intact,
       {"one.txt"}},
      {"file name of 255 bytes",
       [](CabPlan& s) { s.entries[1].name = std::string(255, 'l'); },
       intact,
       {"one.txt", std::string(255, 'l'), "three.txt"}},
      {"empty name is no entry",
       [](CabPlan& s) { s.entries[1].name.clear(); },
       intact,
       {"one.txt", "three.txt"}},
      // Folder indexes: a file in no folder of any cabinet is not an entry.
      {"folder index beyond cFolders",
       [](CabPlan& s) { s.entries[1].iFolder = 1; },
       intact,
       {"one.txt", "three.txt"}},
      {"continuation folder indexes",
       [](CabPlan& s) {
         s.entries[0].iFolder = 0xFFFD;
         s.entries[1].iFolder = 0xFFFF;
         // These indexes lie above cFolders and are named as continuation indexes; every entry is
         // still expected, and BuildCab gives each of them offset 0.
         s.entries[2].iFolder = 0xFFFE;
       },
       intact, all},
      {"no folders at all",
       [](CabPlan& s) {
         s.cFolders = 0;
         // With no folders, entries 0 and 1 point past cFolders and entry 2 holds a continuation
         // index; none of them is listed.
         s.entries[2].iFolder = 0xFFFE;
       },
       intact,
       {}},
      {"stub holding the bare signature before the cabinet",
       [](CabPlan& s) { s.stub = std::string("stub MSCF\x01\0\0\0 more", 18); }, intact, all},
  };
  for (const DefectCase& c : cases) {
    CabPlan plan = Plan(all);
    c.shape(plan);
    Built built = BuildCab(plan);
    // Damage is applied to the built bytes, so it can use the offsets BuildCab recorded.
    c.damage(built);
    EXPECT_EQ(ListBytes(built.bytes, "*", false), c.expected) << c.name;
  }
}

TEST(CabRecords, TooShortForAHeaderListsNothing) {
  for (const std::string_view bytes :
       {std::string_view("MSCF"), std::string_view("MSCF\0\0\0\0", 8), std::string_view("")}) {
    EXPECT_TRUE(ListBytes(bytes, "*", false).empty()) << bytes.size();
    EXPECT_TRUE(ListBytes(bytes, "*", true).empty()) << bytes.size();
  }
}

// ---------------------------------------------------------------------------------------------
// Names: decoded to UTF-8, "\" between components.

TEST(CabNames, DecodedToUtf8) {
  struct NameCase {
    const char* name;
    Entry entry;
    std::string file;
    MatchList folders;
  };
  // Under the UTF-8 mark, each invalid byte becomes U+FFFD (EF BF BD), so the four GBK bytes give
  // four replacement characters and no folder.
  const NameCase cases[] = {
      {"UTF-8 under the UTF-8 mark",
       {"文档\\报告.txt", kAttribUtf8Archive},
       "文档\\报告.txt",
       {"文档"}},
      {"UTF-8 without the mark", {"文档\\报告.txt", kAttribArchive}, "文档\\报告.txt", {"文档"}},
      {"GBK without the mark",
       {"\xB1\xA8\xB8\xE6\\a.txt", kAttribArchive},
       "报告\\a.txt",
       {"报告"}},
      {"GBK bytes under the UTF-8 mark stay UTF-8",
       {"\xB1\xA8\xB8\xE6.txt", kAttribUtf8Archive},
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt",
       {}},
      {"UTF-8 cut inside a character under the mark",
       {"d\\caf\xC3", kAttribNameIsUtf},
       "d\\caf\xEF\xBF\xBD",
       {"d"}},
      {"Shift_JIS character whose second byte is a backslash",
       {"\x95\x5C\\\x95\x5C.txt", kAttribArchive},
       "表\\表.txt",
       {"表"}},
      {"forward slashes",
       {"docs/sub/a.txt", kAttribArchive},
       "docs\\sub\\a.txt",
       {"docs", "docs\\sub"}},
      {"leading backslash", {"\\top\\a.txt", kAttribArchive}, "top\\a.txt", {"top"}},
  };
  for (const NameCase& c : cases) {
    CabPlan plan;
    plan.entries = {c.entry};
    EXPECT_EQ(Files(plan), MatchList{c.file}) << c.name;
    EXPECT_EQ(Folders(plan), c.folders) << c.name;
  }
}

TEST(CabNames, PatternMatchesTheLastDecodedComponent) {
  CabPlan plan = Plan({"\xB1\xA8\xB8\xE6\\\xB1\xA8.txt", "Docs\\Report.TXT", "report\\x.doc"});
  // "?" matches one decoded character, not one byte, so only "报.txt" matches.
  EXPECT_EQ(Files(plan, "?.txt"), MatchList{"报告\\报.txt"});
  // ASCII case is ignored, so "REPORT.txt" matches "Report.TXT".
  EXPECT_EQ(Files(plan, "REPORT.txt"), MatchList{"Docs\\Report.TXT"});
  EXPECT_EQ(Folders(plan, "报告"), MatchList{"报告"});
  EXPECT_EQ(Folders(plan, "rep*"), MatchList{"report"});
}

// ---------------------------------------------------------------------------------------------
// Hits: files in record order, folders derived from the paths once each.

TEST(CabHits, FileSearchKeepsStoredCaseAndEveryRecord) {
  CabPlan plan = Plan(
      {"Setup\\Drivers\\NET.INF", "Setup\\Drivers\\NET.SYS", "net.inf", "Setup\\Drivers\\NET.INF"});
  // Every matching record is listed in stored case and in record order, the duplicate included.
  EXPECT_EQ(Files(plan, "net.inf"),
            (MatchList{"Setup\\Drivers\\NET.INF", "net.inf", "Setup\\Drivers\\NET.INF"}));
  EXPECT_EQ(Files(plan, "drivers"), MatchList{});
}

TEST(CabHits, FolderSearchDerivesFoldersFromPaths) {
  struct FolderCase {
    const char* name;
    std::vector<std::string> stored;
    const char* pattern;
    MatchList expected;
  };
  // In the case-folding rows, the first spelling met is kept for a parent; a child not seen before
  // keeps its own case, as in "setup\Docs".
  const FolderCase cases[] = {
      {"a folder named by no record",
       {"Setup\\Drivers\\NET.INF", "Setup\\Drivers\\NET.SYS"},
       "drivers",
       {"Setup\\Drivers"}},
      {"files at the top give no folder", {"a.txt", "b.txt"}, "*", {}},
      {"every level, outside in",
       {"top\\mid\\low\\f.txt", "top\\g.txt"},
       "*",
       {"top", "top\\mid", "top\\mid\\low"}},
      {"first-met case kept", {"Setup\\a.txt", "SETUP\\b.txt"}, "*", {"Setup"}},
      {"case-folded parent, new child in its own case",
       {"Setup\\Drivers\\x.sys", "setup\\Docs\\y.txt", "z.txt"},
       "*",
       {"Setup", "Setup\\Drivers", "setup\\Docs"}},
      {"pattern on the last component only",
       {"docs\\docs\\a", "x\\docs\\b"},
       "docs",
       {"docs", "docs\\docs", "x\\docs"}},
  };
  for (const FolderCase& c : cases) {
    CabPlan plan = Plan(c.stored);
    EXPECT_EQ(Folders(plan, c.pattern), c.expected) << c.name;
  }
}

TEST(CabHits, ManyFoldersEachOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    // The 3000 files share 1000 directories, so each directory is met three times but listed once.
    names.push_back("Root\\Dir" + std::to_string(i % 1000) + "\\file" + std::to_string(i));
  }
  CabPlan plan = Plan(names);
  MatchList expected = {"Root"};
  // Directories are first met in order i % 1000, so Dir0 to Dir999 follow "Root".
  for (int i = 0; i < 1000; ++i) expected.push_back("Root\\Dir" + std::to_string(i));
  EXPECT_EQ(Folders(plan), expected);
  EXPECT_EQ(Files(plan).size(), names.size());
}

// ---------------------------------------------------------------------------------------------
// Abort: polled at every record in both searches.

TEST(CabAbort, StopsAtTheNextRecordInBothSearches) {
  CabPlan plan = Plan({"d1\\a", "d2\\b", "d3\\c", "d4\\d", "d5\\e"});
  const test::TempDir dir;
  const std::string path = dir.Write("abort.cab", BuildCab(plan).bytes);
  Failure error;
  const ArchiveFile file = ArchiveFile::Open(path, &error);
  ASSERT_TRUE(file.IsOpen()) << error;
  const NameGlobMatcher all("*");
  for (const bool folderTarget : {false, true}) {
    // With 1000 pumps allowed, the walk is never stopped, so the hooks only count pumps.
    test::AbortAfterPumps never(1000);
    EXPECT_EQ(ListCabMatches(file, all, folderTarget, never).matches.size(), 5u);
    EXPECT_GE(never.Pumps(), 5) << "one turn per record, folderTarget " << folderTarget;

    test::AbortAfterPumps afterTwo(2);
    const MatchList got = ListCabMatches(file, all, folderTarget, afterTwo).matches;
    // After two pumps the first two entries are listed; in the folder search these are the folders
    // "d1" and "d2".
    EXPECT_EQ(got, (folderTarget ? MatchList{"d1", "d2"} : MatchList{"d1\\a", "d2\\b"}));
    // Three pumps are counted: the third is the one at which the walk stops.
    EXPECT_EQ(afterTwo.Pumps(), 3);
  }
}

// ---------------------------------------------------------------------------------------------
// Cabinets made by gcab.

TEST(CabGcab, ListsWhatGcabStored) {
  if (!test::HaveTool("gcab")) GTEST_SKIP() << "gcab is not installed";
  const test::TempDir dir;
  const std::vector<std::string> files = {"top/mid/low/f.txt",
                                          "top/g.txt",
                                          "Setup/Drivers/NET.INF",
                                          "setup/Docs/readme.txt",
                                          "文档/报告 2024.txt",
                                          "Ünïcödé/straße.md",
                                          "root.txt",
                                          "a/b/c/d/e/deep.bin"};
  std::string args;
  for (const std::string& f : files) {
    dir.Write("tree/" + f, f + "\n");
    args += " '" + f + "'";
  }
  std::vector<std::string> stored;
  for (const std::string& f : files) stored.push_back(ToBackslashes(f));

  // Every listing is checked for both runs, the second adding gcab's -z option.
  for (const char* options : {"-c", "-z -c"}) {
    const std::string cab = dir.Path() + "/made.cab";
    // The old cabinet is removed so each run builds a new one.
    fs::remove(cab);
    ASSERT_EQ(test::RunCommand("cd '" + dir.Path() + "/tree' && gcab " + options + " '" + cab +
                               "'" + args + " >/dev/null 2>&1"),
              0)
        << options;
    EXPECT_EQ(test::ListWith(ListCabMatches, cab, "*", false), stored) << options;
    // The folder search must agree with ReferenceFolders over the stored paths as well as with the
    // fixed list below.
    EXPECT_EQ(test::ListWith(ListCabMatches, cab, "*", true), ReferenceFolders(stored)) << options;
    EXPECT_EQ(
        test::ListWith(ListCabMatches, cab, "*", true),
        (MatchList{"top", "top\\mid", "top\\mid\\low", "Setup", "Setup\\Drivers", "setup\\Docs",
                   "文档", "Ünïcödé", "a", "a\\b", "a\\b\\c", "a\\b\\c\\d", "a\\b\\c\\d\\e"}))
        << options;
    // "straße.md" does not match "STRASSE.md", since only ASCII letters are folded.
    EXPECT_EQ(test::ListWith(ListCabMatches, cab, "STRASSE.md", false), MatchList{})
        << "ASCII case only";
    // "*.TXT" matches every .txt name ignoring ASCII case, and not the .INF, .md or .bin files.
    EXPECT_EQ(test::ListWith(ListCabMatches, cab, "*.TXT", false),
              (MatchList{"top\\mid\\low\\f.txt", "top\\g.txt", "setup\\Docs\\readme.txt",
                         "文档\\报告 2024.txt", "root.txt"}))
        << options;
  }
}

// ---------------------------------------------------------------------------------------------
// The shared corpus of real cabinets.

std::string ToGb18030(std::string_view utf8) {
  return test::EncodedIn(utf8, "GB18030");
}

struct CorpusCabinet {
  std::string path;
  std::string name;
  bool toolsReject = false;  // every tool refused it: only "no crash" is asked
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  // Every tab ends a cell and empty cells are kept: "a\t\tb" gives {"a", "", "b"}, and a line
  // without a tab gives one cell.
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
    cells.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  cells.push_back(line.substr(from));
  return cells;
}

// expected_by reads "[4/5] ERROR: tools..." when the tools refused the file.
bool ToolsRejected(std::string_view expectedBy) {
  // A leading "[n/m] " count is dropped first: "[4/5] ERROR: tools" becomes "ERROR: tools" and
  // gives true.
  if (expectedBy.starts_with('[')) {
    const std::size_t close = expectedBy.find("] ");
    if (close != std::string_view::npos) expectedBy.remove_prefix(close + 2);
  }
  return expectedBy.starts_with("ERROR");
}

std::vector<CorpusCabinet> CorpusCabinets(const std::string& corpus) {
  std::map<std::string, std::string> expectedBy;
  const std::vector<std::string> manifest = test::ReadLines(corpus + "/MANIFEST.tsv");
  std::size_t fileColumn = 0;
  std::size_t byColumn = 0;
  for (std::size_t row = 0; row < manifest.size(); ++row) {
    const std::vector<std::string> cells = SplitTabs(manifest[row]);
    // The first row names the columns; if a name is missing, its index stays 0.
    if (row == 0) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == "file") fileColumn = i;
        if (cells[i] == "expected_by") byColumn = i;
      }
    } else if (cells.size() > std::max(fileColumn, byColumn)) {
      expectedBy[cells[fileColumn]] = cells[byColumn];
    }
  }
  std::vector<CorpusCabinet> cabinets;
  for (const auto& item : fs::directory_iterator(corpus + "/cab")) {
    const std::string name = item.path().filename().string();
    // Only .cab files with an .expected.txt beside them are checked.
    if (!name.ends_with(".cab") || !fs::exists(item.path().string() + ".expected.txt")) continue;
    // A cabinet missing from the manifest looks up an empty string and so counts as one the tools
    // accept.
    cabinets.push_back({item.path().string(), name, ToolsRejected(expectedBy["cab/" + name])});
  }
  // Sorting by name gives a fixed order whatever order the directory returns.
  std::sort(cabinets.begin(), cabinets.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return cabinets;
}

std::string CabCorpusOrSkipReason(std::string* corpus) {
  *corpus = test::CorpusDir();
  // An empty return means the corpus is present; any other text is the reason to skip.
  if (corpus->empty()) return "the shared corpus is not there";
  if (!fs::is_directory(*corpus + "/cab")) return "the corpus holds no cab folder";
  return {};
}

TEST(CabCorpus, ListsExactlyTheExpectedEntries) {
  std::string corpus;
  if (const std::string reason = CabCorpusOrSkipReason(&corpus); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  int checked = 0;
  int legacyNames = 0;
  for (const CorpusCabinet& cab : CorpusCabinets(corpus)) {
    // Cabinets the tools refused are left out here and only go through the cut test below.
    if (cab.toolsReject) continue;
    ++checked;
    const std::vector<std::string> lines = test::ReadLines(cab.path + ".expected.txt");
    const std::string decodedPath = cab.path + ".expected-decoded.txt";
    const std::vector<std::string> decoded =
        fs::exists(decodedPath) ? test::ReadLines(decodedPath) : std::vector<std::string>{};
    const MatchList got = test::ListWith(ListCabMatches, cab.path, "*", false);

    std::vector<std::string> entries;  // the expected entries in our form, folders with "\"
    std::vector<std::string> expectedFiles;
    std::size_t fileIndex = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      // Lines ending in "/" are folders; they go into entries only, so that ReferenceFolders
      // counts them.
      if (line.ends_with('/')) {
        entries.push_back(ToBackslashes(line));
        continue;
      }
      std::string want = ToBackslashes(line);
      // A line that is not valid UTF-8 shows a name in a legacy code page as the tools printed it.
      if (!IsValidUtf8(line)) {
        ++legacyNames;
        // fileIndex counts file lines only, so it indexes our listing, while i indexes the decoded
        // file line by line.
        const std::string ours = fileIndex < got.size() ? got[fileIndex] : std::string();
        if (i < decoded.size() && ToBackslashes(decoded[i]) == ours) {
          want = ours;
        } else {
          // Listed in a code page other than ours: compare the stored bytes instead, with the
          // tools' "/" for every 0x5C byte.
          std::string bytes = ToGb18030(ours);
          std::replace(bytes.begin(), bytes.end(), '\\', '/');
          EXPECT_EQ(bytes, line) << cab.name << ": legacy name " << fileIndex;
          want = ours;
        }
      }
      expectedFiles.push_back(want);
      entries.push_back(want);
      ++fileIndex;
    }
    EXPECT_EQ(got, expectedFiles) << cab.name;
    // A folder line such as "dir\" gives "dir" through ReferenceFolders, so folders that are
    // stored and folders implied by paths both count.
    EXPECT_EQ(test::ListWith(ListCabMatches, cab.path, "*", true), ReferenceFolders(entries))
        << cab.name;
  }
  // At least one cabinet must be checked, so a corpus full of refused files does not pass
  // unnoticed.
  EXPECT_GT(checked, 0);
  if (legacyNames > 0) {
    std::cout << "note: " << legacyNames
              << " legacy code-page names were checked by their stored bytes, since their "
                 "decoded listing uses a code page other than GBK\n";
  }
}

// A cabinet cut anywhere lists a beginning of what the whole one lists: never more, never other.
TEST(CabCorpus, EveryCutListsABeginningOfTheWhole) {
  std::string corpus;
  if (const std::string reason = CabCorpusOrSkipReason(&corpus); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  constexpr std::size_t kMaxCut = 1024;  // beyond the catalogues of these files
  for (const CorpusCabinet& cab : CorpusCabinets(corpus)) {
    const test::TempDir dir;
    const std::string whole = test::ReadFile(cab.path);
    const MatchList all = test::ListWith(ListCabMatches, cab.path, "*", false);
    const MatchList allFolders = test::ListWith(ListCabMatches, cab.path, "*", true);
    // Every entry must be non-empty UTF-8 with no leading or doubled backslash.
    for (const std::string& entry : all) {
      EXPECT_TRUE(IsValidUtf8(entry) && !entry.empty() && !entry.starts_with('\\') &&
                  entry.find("\\\\") == std::string::npos)
          << cab.name << ": " << entry;
    }
    // Only the first 1024 lengths are tried, even for larger cabinets.
    for (std::size_t cut = 0; cut < std::min(whole.size(), kMaxCut); ++cut) {
      // A new file each time: rewriting one in place makes the file system flush it.
      const std::string path =
          dir.Write("cut" + std::to_string(cut) + ".cab", std::string_view(whole).substr(0, cut));
      const MatchList part = test::ListWith(ListCabMatches, path, "*", false);
      // Each cut must list a beginning of the whole listing, never more names and never other
      // names.
      ASSERT_LE(part.size(), all.size()) << cab.name << " cut at " << cut;
      ASSERT_TRUE(std::equal(part.begin(), part.end(), all.begin()))
          << cab.name << " cut at " << cut;
      // The same rule holds for folder searches.
      const MatchList partFolders = test::ListWith(ListCabMatches, path, "*", true);
      ASSERT_LE(partFolders.size(), allFolders.size()) << cab.name << " cut at " << cut;
      ASSERT_TRUE(std::equal(partFolders.begin(), partFolders.end(), allFolders.begin()))
          << cab.name << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace orvalen
