#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "readers/crc32.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

using Names = std::vector<std::string>;

class ZipReader : public ::testing::Test {
 protected:
  Names List(const std::string& bytes, const char* pattern = "*", bool folders = false) {
    const std::string path = dir_.Write("t.zip", bytes);
    return ListWith(ListZipMatches, path, pattern, folders);
  }
  TempDir dir_;
};

std::vector<ZipEntry> Files(std::initializer_list<const char*> names) {
  std::vector<ZipEntry> out;
  for (const char* n : names) out.push_back({n});
  return out;
}

TEST_F(ZipReader, EmptyArchiveListsNothing) {
  EXPECT_TRUE(List(BuildZip({})).empty());
  EXPECT_TRUE(List(BuildZip({}), "*", true).empty());
}

TEST_F(ZipReader, FileHitKeepsStoredCaseWithBackslashes) {
  const std::string zip = BuildZip(Files({"DOCS/README.TXT", "docs/other.txt", "readme.txt.bak"}));
  EXPECT_EQ(List(zip, "readme.txt"), Names({"DOCS\\README.TXT"}));
  EXPECT_EQ(List(zip, "*.TXT"), Names({"DOCS\\README.TXT", "docs\\other.txt"}));
}

TEST_F(ZipReader, CommentsDoNotMisleadTheEndRecordSearch) {
  const std::vector<ZipEntry> entries = Files({"a.txt", "b/c.txt"});
  const std::string fakeRecord =
      std::string("PK\x05\x06\0\0\0\0\x09\0\x09\0", 12) + std::string(10, '\x7F');
  struct Case {
    const char* label;
    std::string comment;
    std::string prefix;
  } cases[] = {
      {"short comment", "hello", ""},
      {"comment ending in 00 00", std::string("note\0\0", 6), ""},
      {"comment holding an end record", "x" + fakeRecord + "y", ""},
      {"comment that is an end record", fakeRecord, ""},
      {"long comment, large file", std::string(60000, 'c'), std::string(70000, 'p')},
      {"comment after 48100 bytes", std::string(50000, 'c'), ""},
  };
  for (const Case& c : cases) {
    ZipLayout layout;
    layout.comment = c.comment;
    layout.prefix = c.prefix;
    EXPECT_EQ(List(BuildZip(entries, layout)), Names({"a.txt", "b\\c.txt"})) << c.label;
  }
}

TEST_F(ZipReader, SelfExtractorStubShiftsOffsets) {
  ZipLayout layout;
  layout.prefix = "MZ" + std::string(5000, '\x90');  // offsets stay relative to the archive
  EXPECT_EQ(List(BuildZip(Files({"x.txt"}), layout)), Names({"x.txt"}));
}

TEST_F(ZipReader, FolderSearchKeepsStoredCaseAndFindsImpliedFolders) {
  const std::string zip =
      BuildZip(Files({"Docs/", "Docs/Sub/", "Docs/Sub/a.txt", "Other/deep/x.txt"}));
  EXPECT_EQ(List(zip, "sub", true), Names({"Docs\\Sub"}));
  EXPECT_EQ(List(zip, "*", true), Names({"Docs", "Docs\\Sub", "Other", "Other\\deep"}));
  EXPECT_EQ(List(zip, "*", false), Names({"Docs\\Sub\\a.txt", "Other\\deep\\x.txt"}));
}

TEST_F(ZipReader, FoldersKnownByAttributesOrTrailingSeparator) {
  std::vector<ZipEntry> entries = {
      {"dosdir", 0, 0, 0x11},          // read-only DOS folder
      {"ntfsdir", 0, 10, 0x12},        // hidden NTFS folder
      {"unixdir", 0, 3, 0x41ED0000},   // st_mode 040755
      {"unixfile", 0, 3, 0x81A40010},  // st_mode 0100644: the DOS bit is not trusted
      {"back\\slash\\", 0, 0, 0},      // a Windows writer's separator
      {"plain.txt", 0, 0, 0x20},
  };
  EXPECT_EQ(List(BuildZip(entries), "*", true),
            Names({"dosdir", "ntfsdir", "unixdir", "back", "back\\slash"}));
  EXPECT_EQ(List(BuildZip(entries), "*", false), Names({"unixfile", "plain.txt"}));
}

TEST_F(ZipReader, NamesBecomeUtf8) {
  const std::string gbkName = "\xB1\xA8\xB8\xE6.txt";  // 报告.txt in GBK
  const std::string utf8Name = "报告.txt";
  auto unicodeExtra = [](const std::string& utf8, std::uint32_t crc) {
    Bytes b;
    b.U16(0x7075).U16(5 + utf8.size()).U8(1).U32(crc).Raw(utf8);
    return b.Str();
  };
  std::vector<ZipEntry> entries = {
      {gbkName},           // legacy code page
      {utf8Name, 0x0800},  // flagged UTF-8
      {"legacy.txt", 0, 0, 0, unicodeExtra("新.txt", Crc32("legacy.txt"))},
      {"stale.txt", 0, 0, 0, unicodeExtra("旧.txt", 12345)},  // renamed since
      {"d\x81\x5C"
       "x.txt"},  // a GBK character whose second byte is "\" is no separator
  };
  EXPECT_EQ(List(BuildZip(entries)),
            Names({"报告.txt", "报告.txt", "新.txt", "stale.txt", "d乗x.txt"}));
  EXPECT_EQ(List(BuildZip(entries), "报?.txt"), Names({"报告.txt", "报告.txt"}));
}

TEST_F(ZipReader, NameAfterColonIsTestedAndEmptyNamesSkipped) {
  const std::string zip = BuildZip(Files({"c:stream.txt", "", "z.txt"}));
  EXPECT_EQ(List(zip, "stream.txt"), Names({"c:stream.txt"}));
  EXPECT_EQ(List(zip, "*"), Names({"c:stream.txt", "z.txt"}));
}

TEST_F(ZipReader, Zip64WithMoreThan65535Entries) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 70000; ++i) entries.push_back({"f" + std::to_string(i) + ".dat"});
  entries.push_back({"last.txt"});
  ZipLayout layout;
  layout.zip64 = true;
  EXPECT_EQ(List(BuildZip(entries, layout), "*.txt"), Names({"last.txt"}));
  EXPECT_EQ(List(BuildZip(entries, layout), "f69999.dat"), Names({"f69999.dat"}));
  // Without ZIP64 the stored count wraps; the walk goes by the catalogue's size instead.
  EXPECT_EQ(List(BuildZip(entries), "*.txt"), Names({"last.txt"}));
}

// The end record and the catalogue are looked for in a short read of the tail first: catalogues
// and comments on either side of its length, with and without ZIP64, list alike.
TEST_F(ZipReader, CataloguesAndCommentsAroundTheFirstTailRead) {
  for (const int count : {1, 200, 260, 261, 300, 1000}) {
    std::vector<ZipEntry> entries;
    Names expected;
    for (int i = 0; i < count; ++i) {
      entries.push_back({"dir/file-" + std::to_string(10000 + i) + ".txt"});
      expected.push_back("dir\\file-" + std::to_string(10000 + i) + ".txt");
    }
    for (const std::size_t comment : {0U, 16U * 1024 - 22, 16U * 1024 - 21, 16U * 1024, 30000U}) {
      for (const bool zip64 : {false, true}) {
        ZipLayout layout;
        layout.comment = std::string(comment, 'c');
        layout.zip64 = zip64;
        EXPECT_EQ(List(BuildZip(entries, layout)), expected)
            << count << " entries, comment " << comment << (zip64 ? ", ZIP64" : "");
      }
    }
  }
}

TEST_F(ZipReader, DamagedCatalogueListsWhatCanBeReadWhole) {
  const std::string whole = BuildZip(Files({"one.txt", "two.txt", "three.txt"}));
  const std::size_t cd = whole.find("PK\x01\x02");
  const std::size_t second = whole.find("PK\x01\x02", cd + 4);
  {
    std::string broken = whole;
    broken[second + 2] = 'X';  // the second header's signature
    EXPECT_EQ(List(broken), Names({"one.txt"})) << "bad signature";
  }
  {
    std::string broken = whole;
    broken[second + 28] = '\xFF';  // the second name runs past the catalogue
    broken[second + 29] = '\x7F';
    EXPECT_EQ(List(broken), Names({"one.txt"})) << "overlong name";
  }
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // Every truncation returns without error; most lose the end record and list nothing.
    const Names names = List(whole.substr(0, cut));
    EXPECT_LE(names.size(), 3U) << "cut at " << cut;
  }
}

TEST_F(ZipReader, SpannedCatalogueOnAnotherDiskIsNotRead) {
  ZipLayout layout;
  layout.thisDisk = 2;
  layout.cdDisk = 0;
  layout.prefix = std::string("PK\x07\x08", 4) + "rest of a segment";
  EXPECT_TRUE(List(BuildZip(Files({"a.txt"}), layout)).empty());
}

TEST_F(ZipReader, WithoutCentralDirectoryTheLocalHeadersAreWalked) {
  const std::string whole = BuildZip(Files({"one.txt", "dir/", "dir/two.txt"}));
  const std::string cut = whole.substr(0, whole.find("PK\x01\x02") + 10);  // a download cut short
  EXPECT_EQ(List(cut), Names({"one.txt", "dir\\two.txt"}));
  EXPECT_EQ(List(cut, "*", true), Names({"dir"}));
  // Sizes that follow the data: the next header is found by its signature.
  Bytes b;
  for (const char* name : {"a.txt", "b.txt"}) {
    b.Raw("PK\x03\x04").U16(20).U16(0x0008).U16(8).U32(0).U32(0).U32(0).U32(0);
    b.U16(5).U16(0).Raw(name).Raw("packed bytes").Raw("PK\x07\x08").U32(0).U32(12).U32(5);
  }
  EXPECT_EQ(List(b.Str()), Names({"a.txt", "b.txt"}));
}

TEST_F(ZipReader, AbortStopsTheWalkWithHitsSoFar) {
  const std::string path =
      dir_.Write("a.zip", BuildZip(Files({"1.txt", "2.txt", "3.txt", "4.txt"})));
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  AbortAfterPumps hooks(2);
  const ReadOutcome outcome = ListZipMatches(file, NamePattern("*"), false, hooks);
  EXPECT_EQ(outcome.matches, Names({"1.txt", "2.txt"}));
}

// Archives made by real tools at test time.
class ZipFromTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    dir_.Write("src/Docs/ReadMe.TXT", "hello");
    dir_.Write("src/Docs/Sub/deep.txt", "deep");
    dir_.Write("src/报告/季度.txt", "utf8");
    dir_.MakeFolder("src/Empty");
  }
  std::string In(const std::string& command) {
    return "cd '" + dir_.Path() + "/src' && " + command + " >/dev/null 2>&1";
  }
  TempDir dir_;
};

TEST_F(ZipFromTools, InfoZipWithCommentFoldersAndUtf8Names) {
  ASSERT_EQ(RunCommand(In("printf 'a comment\\n' | zip -qrz ../info.zip .")), 0);
  const std::string zip = dir_.Path() + "/info.zip";
  Names files = ListWith(ListZipMatches, zip, "*.txt", false);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, Names({"Docs\\ReadMe.TXT", "Docs\\Sub\\deep.txt", "报告\\季度.txt"}));
  Names folders = ListWith(ListZipMatches, zip, "*", true);
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, Names({"Docs", "Docs\\Sub", "Empty", "报告"}));
}

// 7-Zip is 7zz in Debian's package 7zip and 7z in p7zip-full; either makes the archive.
std::string SevenZip() {
  return FirstTool({"7zz", "7z"});
}

TEST_F(ZipFromTools, ForcedZip64AndSevenZip) {
  ASSERT_EQ(RunCommand(In("zip -qr -fz ../z64.zip .")), 0);
  EXPECT_EQ(ListWith(ListZipMatches, dir_.Path() + "/z64.zip", "deep.txt", false),
            Names({"Docs\\Sub\\deep.txt"}));
  const std::string sevenZip = SevenZip();
  if (sevenZip.empty()) GTEST_SKIP() << "neither 7zz nor 7z is installed";
  ASSERT_EQ(RunCommand(In(sevenZip + " a -tzip ../seven.zip .")), 0);
  Names folders = ListWith(ListZipMatches, dir_.Path() + "/seven.zip", "*", true);
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, Names({"Docs", "Docs\\Sub", "Empty", "报告"}));
  EXPECT_EQ(ListWith(ListZipMatches, dir_.Path() + "/seven.zip", "季度.TXT", false),
            Names({"报告\\季度.txt"}));
}

// The program of that name on PATH; empty when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return {};
}

// Where only one of the two names is installed, the 7-Zip test still runs.
TEST_F(ZipFromTools, SevenZipIsFoundUnderEitherName) {
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  int tried = 0;
  for (const char* name : {"7zz", "7z"}) {
    const std::string program = OnPath(name);
    if (program.empty()) continue;
    ++tried;
    const std::string bin = dir_.MakeFolder(std::string("only-") + name);
    ASSERT_EQ(::symlink(program.c_str(), (bin + "/" + name).c_str()), 0);
    // Only this one name of 7-Zip is on PATH.
    ::setenv("PATH", bin.c_str(), 1);
    const std::string found = SevenZip();
    const int status = RunCommand(In(found + " a -tzip ../" + name + ".zip ."));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(found, name);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ListWith(ListZipMatches, dir_.Path() + "/" + name + ".zip", "deep.txt", false),
              Names({"Docs\\Sub\\deep.txt"}));
  }
  if (tried == 0) GTEST_SKIP() << "neither 7zz nor 7z is installed";
}

}  // namespace
}  // namespace orvalen::test
