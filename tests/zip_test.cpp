#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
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
  ReadOutcome Read(const std::string& bytes, const char* pattern = "*", bool folders = false) {
    const std::string path = dir_.Write("t.zip", bytes);
    return ReadWith(ListZipMatches, path, pattern, folders);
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

// An empty archive's end record at the end of a comment used to be taken for the archive's own,
// so the whole archive listed nothing.
TEST_F(ZipReader, EmptyEndRecordEndingACommentIsNotTakenForTheEnd) {
  const std::vector<ZipEntry> entries = Files({"a.txt", "b/c.txt"});
  Bytes emptyRecord;
  emptyRecord.Raw("PK\x05\x06").U16(0).U16(0).U16(0).U16(0).U32(0).U32(0).U16(0);
  for (const bool zip64 : {false, true}) {
    for (const std::string& prefix : {std::string(), "MZ" + std::string(300, '\x90')}) {
      ZipLayout layout;
      layout.comment = "made by a tool " + emptyRecord.Str();
      layout.zip64 = zip64;
      layout.prefix = prefix;
      const ReadOutcome outcome = Read(BuildZip(entries, layout));
      EXPECT_EQ(outcome.matches, Names({"a.txt", "b\\c.txt"})) << zip64 << prefix.size();
      EXPECT_EQ(outcome.problem, FailureKind::kNone) << zip64 << prefix.size();
    }
  }
  // An empty archive behind a self-extractor stub agrees with nothing and still lists nothing.
  ZipLayout stub;
  stub.prefix = "MZ" + std::string(300, '\x90');
  EXPECT_TRUE(Read(BuildZip({}, stub)).matches.empty());
  EXPECT_EQ(Read(BuildZip({}, stub)).problem, FailureKind::kNone);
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

// Local headers as a writer lays them out: header, name, extra field, packed data, and a data
// descriptor when asked for.
struct LocalEntry {
  LocalEntry(std::string entryName, std::string packedData, std::uint16_t entryFlags = 0,
             std::uint16_t versionNeeded = 20, std::uint16_t entryMethod = 0,
             bool sizesKnown = true, std::string descriptorBytes = {})
      : name(std::move(entryName)),
        packed(std::move(packedData)),
        flags(entryFlags),
        version(versionNeeded),
        method(entryMethod),
        sizesInHeader(sizesKnown),
        descriptor(std::move(descriptorBytes)) {}

  std::string name;
  std::string packed;
  std::uint16_t flags;
  std::uint16_t version;
  std::uint16_t method;
  bool sizesInHeader;
  std::string descriptor;  // written after the data
};

std::string LocalHeaders(const std::vector<LocalEntry>& entries) {
  Bytes b;
  for (const LocalEntry& e : entries) {
    const std::size_t size = e.sizesInHeader ? e.packed.size() : 0;
    b.Raw("PK\x03\x04").U16(e.version).U16(e.flags).U16(e.method).U32(0).U32(0);
    b.U32(size).U32(size).U16(e.name.size()).U16(0).Raw(e.name).Raw(e.packed).Raw(e.descriptor);
  }
  return b.Str();
}

TEST_F(ZipReader, WithoutCentralDirectoryTheLocalHeadersAreWalked) {
  const std::string whole = BuildZip(Files({"one.txt", "dir/", "dir/two.txt"}));
  const std::string cut = whole.substr(0, whole.find("PK\x01\x02") + 10);  // a download cut short
  EXPECT_EQ(List(cut), Names({"one.txt", "dir\\two.txt"}));
  EXPECT_EQ(List(cut, "*", true), Names({"dir"}));
  EXPECT_EQ(Read(cut).problem, FailureKind::kDamaged);
  // Sizes in the header and a data descriptor after the data, with and without its signature.
  const std::string described = LocalHeaders({
      {"a.txt", "packed", 0x0008, 20, 0, true, "PK\x07\x08" + std::string(12, '\0')},
      {"b.txt", "packed", 0x0008, 20, 0, true, std::string(12, '\0')},
      {"c.txt", "packed"},
  });
  EXPECT_EQ(List(described), Names({"a.txt", "b.txt", "c.txt"}));
}

// A cut download used to list the packed bytes behind a found signature as a name.
TEST_F(ZipReader, PackedBytesAreNeverTakenForLocalHeaders) {
  const std::string binaryName = std::string("\x01\xFE\x00\x9C", 4) + std::string(300, '\x8F');
  Bytes fakeHeader;
  fakeHeader.Raw("PK\x03\x04").U16(20).U16(0).U16(0).U32(0).U32(0).U32(0).U32(0);
  fakeHeader.U16(binaryName.size()).U16(0).Raw(binaryName);
  const std::string described = LocalHeaders({
      {"first.txt", "data"},
      {"streamed.bin", "packed " + fakeHeader.Str() + " more packed", 0x0008, 20, 8, false,
       "PK\x07\x08" + std::string(12, '\0')},
      {"after.txt", "data"},
  });
  const ReadOutcome outcome = Read(described);
  // Sizes that follow the data can't say where the next header is: the walk ends there.
  EXPECT_EQ(outcome.matches, Names({"first.txt"}));
  EXPECT_EQ(outcome.problem, FailureKind::kDamaged);
}

TEST_F(ZipReader, LocalHeaderWalkTakesOnlySoundHeaders) {
  const LocalEntry first{"first.txt", "data"};
  const LocalEntry after{"after.txt", "data"};
  const std::string whole = LocalHeaders({first, {"second.txt", "some packed data"}, after});
  const std::size_t second = whole.find("PK\x03\x04", 4);
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"version needed beyond any", LocalHeaders({first, {"second.txt", "x", 0, 0x7F7F}, after})},
      {"unknown method", LocalHeaders({first, {"second.txt", "x", 0, 20, 0x4242}, after})},
      {"control bytes in the name", LocalHeaders({first, {"sec\x02ond.txt", "x"}, after})},
      {"flagged UTF-8 that is not", LocalHeaders({first, {"sec\xFFond.txt", "x", 0x0800}, after})},
      {"data runs past the end", whole.substr(0, whole.size() - after.name.size() - 40)},
      {"name runs past the end", whole.substr(0, second + 33)},
      {"next header not where the data ends",
       LocalHeaders({first, {"second.txt", "x"}}) + "junk" + LocalHeaders({after})},
  };
  for (const Case& c : cases) {
    const ReadOutcome outcome = Read(c.bytes);
    EXPECT_EQ(outcome.matches, Names({"first.txt"})) << c.label;
    EXPECT_EQ(outcome.problem, FailureKind::kDamaged) << c.label;
  }
  EXPECT_EQ(List(whole), Names({"first.txt", "second.txt", "after.txt"}));
}

// A stored inner archive's end record used to be taken for the outer one's when the outer end
// was lost: its entries were listed as the outer archive's own and the real ones after it lost.
TEST_F(ZipReader, StoredInnerZipIsNotTakenForTheOuterCatalogue) {
  for (const std::string& inner : {BuildZip(Files({"inner-a.txt", "inner-b.txt"})), BuildZip({})}) {
    std::vector<ZipEntry> entries = Files({"before.txt", "inner.zip", "after.txt"});
    entries[1].packed = inner;
    const std::string outer = BuildZip(entries);
    const std::string cut = outer.substr(0, outer.rfind("PK\x01\x02") + 20);
    const ReadOutcome outcome = Read(cut);
    EXPECT_EQ(outcome.matches, Names({"before.txt", "inner.zip", "after.txt"}));
    EXPECT_EQ(outcome.problem, FailureKind::kDamaged);
    // Cut right behind the inner archive, its end record ends the file, as a real one would.
    const ReadOutcome atInnerEnd = Read(outer.substr(0, outer.find(inner) + inner.size()));
    EXPECT_EQ(atInnerEnd.matches, Names({"before.txt", "inner.zip"}));
    EXPECT_EQ(atInnerEnd.problem, FailureKind::kDamaged);
    // Whole, the outer catalogue is found and nothing is wrong.
    EXPECT_EQ(Read(outer).matches, Names({"before.txt", "inner.zip", "after.txt"}));
    EXPECT_EQ(Read(outer).problem, FailureKind::kNone);
  }
}

// Strong encryption of the central directory masks the local headers' names ("1", "2"...).
TEST_F(ZipReader, EncryptedCentralDirectoryListsNothing) {
  const std::string locals = LocalHeaders({{"1", "packed", 0x2001}, {"2", "packed", 0x2001}});
  Bytes b;
  b.Raw(locals).Raw(std::string(64, '\xA7'));  // the encrypted catalogue
  b.Raw("PK\x05\x06").U16(0).U16(0).U16(2).U16(2).U32(64).U32(locals.size()).U16(0);
  for (const bool folders : {false, true}) {
    const ReadOutcome outcome = Read(b.Str(), "*", folders);
    EXPECT_TRUE(outcome.matches.empty());
    EXPECT_EQ(outcome.problem, FailureKind::kEncryptedCatalogue);
  }
}

TEST_F(ZipReader, AbortStopsTheWalkWithHitsSoFar) {
  const std::string path =
      dir_.Write("a.zip", BuildZip(Files({"1.txt", "2.txt", "3.txt", "4.txt"})));
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  AbortAfterPumps hooks(2);
  const ReadOutcome outcome = ListZipMatches(file, NameGlobMatcher("*"), false, hooks);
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
