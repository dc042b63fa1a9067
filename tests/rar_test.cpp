/*
 * Tests the RAR reader ListRarMatches on archives built in memory by the RAR 1.5-4 and RAR5
 * builders, and on a folder of real archives. RarTest writes bytes to a temporary folder, and List
 * runs the reader once for files and once for folders with the same glob, expecting both runs to
 * report the same problem. The built archives cover names, folder detection, service and unknown
 * blocks, sizes pointing outside the file, truncation, encrypted headers, volumes and aborting
 * midway. Results come back in archive order with backslash separators. The corpus tests compare
 * the reader with the expected listings stored beside each archive, allowing a few counted kinds
 * of difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "readers/crc32.h"
#include "readers/readers.h"
#include "search/archive.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using test::Bytes;

using namespace test::rar;

// ---------------------------------------------------------------------------------------------
// Running the reader

struct Listing {
  // files and folders hold the matches of the two runs. problem comes from the file run alone,
  // which is enough because List checks that both runs agree.
  MatchList files;
  MatchList folders;
  FailureKind problem = FailureKind::kNone;
};

class RarTest : public ::testing::Test {
 protected:
  std::string Write(std::string_view bytes, const std::string& name = "fixture.rar") {
    return dir_.Write(name, bytes);
  }

  // The pattern defaults to "*", so a test that names none lists every file and every folder. The
  // third argument of ReadWith chooses folders over files.
  Listing List(std::string_view bytes, std::string_view pattern = "*") {
    const std::string path = Write(bytes);
    const ReadOutcome files = test::ReadWith(ListRarMatches, path, pattern, false);
    const ReadOutcome folders = test::ReadWith(ListRarMatches, path, pattern, true);
    EXPECT_EQ(files.problem, folders.problem);
    return {files.matches, folders.matches, files.problem};
  }

  // Writes parts at their offsets into a sparse file, so data areas of gigabytes cost nothing.
  std::string WriteSparse(const std::vector<std::pair<std::uint64_t, std::string>>& parts) {
    const std::string path = dir_.Path() + "/sparse.rar";
    std::ofstream out(path, std::ios::binary);
    for (const auto& [offset, bytes] : parts) {
      // Seeking beyond the current end makes the write leave a gap, which the filesystem may keep
      // as a hole. Parts should not overlap, since a later one would overwrite an earlier one.
      out.seekp(static_cast<std::streamoff>(offset));
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
  }

  test::TempDir dir_;
};

// L({}) gives the empty list the tests compare against when nothing may be listed.
MatchList L(std::initializer_list<const char*> items) {
  return {items.begin(), items.end()};
}

// ---------------------------------------------------------------------------------------------
// RAR 1.5-4

TEST_F(RarTest, Rar4ListsFilesAndFoldersInArchiveOrder) {
  // "docs" is both stored and implied by "docs\guide.TXT", yet it is listed once. "src" and
  // "src\lib" come only from the path of main.c.
  Rar4Builder rar;
  rar.Main()
      .File(File4("readme.txt"))
      .File(Folder4("docs"))
      .File(File4("docs\\guide.TXT"))
      .File(File4("src\\lib\\main.c"))
      .End();
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({"readme.txt", "docs\\guide.TXT", "src\\lib\\main.c"}));
  EXPECT_EQ(all.folders, L({"docs", "src", "src\\lib"}));
  EXPECT_EQ(all.problem, FailureKind::kNone);
  // "*.TXT" also matches readme.txt because the glob ignores case. "l?b" is matched against the
  // last component, so only the folder src\lib qualifies.
  EXPECT_EQ(List(rar.Str(), "*.TXT").files, L({"readme.txt", "docs\\guide.TXT"}));
  EXPECT_EQ(List(rar.Str(), "l?b").folders, L({"src\\lib"}));
}

TEST_F(RarTest, Rar4FirstEntryIsListedWhateverItsFlags) {
  const struct {
    const char* label;
    std::uint16_t flags;
    std::string tail;
  } cases[] = {
      {"plain", 0x0000, ""},
      {"dictionary bits", 0x0080, ""},
      {"other dictionary", 0x00A0, ""},
      {"continued from previous volume", 0x0001, ""},
      {"continued in next volume", 0x0002, ""},
      {"encrypted data", 0x0004, ""},
      {"solid", 0x0010, ""},
      {"salt", 0x0400, "SALTSALT"},
      {"extended time", 0x1000, "\x00\xF0\x01\x02\x03"s},
      {"salt and extended time", 0x1400, "SALTSALT\x00\x80"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The first entry carries real data bytes, so the walk must step over them by PACK_SIZE to
    // reach second.txt whatever flags the row sets.
    Rar4File first = File4("first.txt", "some packed bytes");
    first.flags = c.flags;
    first.tail = c.tail;
    Rar4Builder rar;
    rar.Main().File(first).File(File4("second.txt")).End();
    // The name ends at NAME_SIZE: bytes behind it don't spoil a literal extension.
    EXPECT_EQ(List(rar.Str(), "*.txt").files, L({"first.txt", "second.txt"}));
  }
}

TEST_F(RarTest, Rar4FirstEntryFolderIsListed) {
  Rar4Builder rar;
  rar.Main().File(Folder4("first")).File(File4("first\\inner.txt")).End();
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({"first\\inner.txt"}));
  EXPECT_EQ(all.folders, L({"first"}));
}

TEST_F(RarTest, Rar4ArchiveHeaderReadByItsOwnSize) {
  // An encryption-version byte (flag 0x0200) or an old embedded comment (0x0002) lengthen it.
  const struct {
    const char* label;
    std::uint16_t flags;
    std::string extra;
  } cases[] = {
      {"13 bytes", 0x0000, ""},
      {"encryption version byte", 0x0200, "\x1D"},
      {"old embedded comment", 0x0002, "\x0D\x00\x0F\x00\x00\x00\x00an old comment"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rar4Builder rar;
    // Main puts six zero bytes and then the row's extra bytes behind the base header. That gives
    // HEAD_SIZE 13, 14 with the version byte, or 34 with the comment, and the walk must follow it
    // to reach a.txt.
    rar.Main(c.flags, c.extra).File(File4("a.txt")).File(File4("b.txt")).End();
    EXPECT_EQ(List(rar.Str()).files, L({"a.txt", "b.txt"}));
  }
}

TEST_F(RarTest, Rar4CommentAndServiceBlocksAreNotEntries) {
  Rar4Builder rar;
  // Each block here must be stepped over without being listed. Service headers are file-shaped
  // blocks of type 0x7A. The old block types have fixed fields and trailing data, and the type
  // unknown to the walk is moved over by ADD_SIZE when LONG_BLOCK is set.
  rar.Main()
      .Service("CMT", "archive comment text")
      .File(File4("a.txt"))
      .Service("STM", ":stream", 0x0010)
      .Service("ACL", "acl bytes", 0x0010)
      .File(Folder4("dir"))
      .Block(0x75, 0x0000, "\x05\x00\x14\x30\x00\x00"sv)  // old comment block
      .Block(0x77, 0x0000, "\x04\x00\x00\x00\x00\x01\x00"sv,
             "ABCD")  // old subblock: size w/o LONG_BLOCK
      .Block(0x78, 0x0000, std::string(23, '\x01').replace(0, 4, "\x03\x00\x00\x00"sv), "RRR")
      .Block(0x76, kLongBlock, "\x02\x00\x00\x00"sv, "AV")        // unknown to the walk: ADD_SIZE
      .Block(0x79, 0x0000, "\x00\x00\x00\x00\x00\x00\x00\x00"sv)  // no ADD_SIZE: HEAD_SIZE only
      .Service("RR", std::string(300, 'r'))
      .File(File4("dir\\b.txt"))
      .End();
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({"a.txt", "dir\\b.txt"}));
  // "dir" is listed once, although it is stored and also implied by dir\b.txt.
  EXPECT_EQ(all.folders, L({"dir"}));
}

TEST_F(RarTest, Rar4NameTakesNameSizeBytesOnly) {
  Rar4File f = File4("report.txt");
  f.flags = 0x0400 | 0x1000;
  // The tail is eight salt bytes and then extended-time bytes. An exact name pattern would fail if
  // any of them were read as part of the name.
  f.tail = "12345678\x00\xF0\x11\x22\x33"s;
  Rar4Builder rar;
  rar.Main().File(f).End();
  EXPECT_EQ(List(rar.Str(), "report.txt").files, L({"report.txt"}));
}

TEST_F(RarTest, EntryWithEmptyNameIsSkipped) {
  Rar4Builder rar4;
  // In both formats a nameless entry with data is dropped, and the walk still reaches the entry
  // after it.
  rar4.Main().File(File4("", "data of a nameless entry")).File(File4("named.txt")).End();
  EXPECT_EQ(List(rar4.Str()).files, L({"named.txt"}));
  Rar5Builder rar5;
  rar5.Main().File(File5("", "data of a nameless entry")).File(File5("named.txt")).End();
  EXPECT_EQ(List(rar5.Str()).files, L({"named.txt"}));
}

TEST_F(RarTest, Rar4UnicodeNamesAreDecodedToUtf8) {
  const struct {
    const char* label;
    std::string field;
    std::uint16_t flags;
    const char* expected;
  } cases[] = {
      // Legacy bytes, a zero byte and the compact encoding, as a real archive stores them.
      {"compact form with copies", "file1\xB7?.txt\x00\x06\xC7\x03\xC0\xDE\x02"s, kUnicode,
       "file1\xC3\x80\xDB\x9E.txt"},
      {"compact form with corrected copy", "\xCF\xF0\xE8\x00\x04\xC0\x81\x50"s, kUnicode,
       "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"compact form with a surrogate pair", "??.txt\x00\x00\xAC\x3D\xD8\x00\xDE\x02"s, kUnicode,
       "\xF0\x9F\x98\x80.txt"},
      {"compact form cut short keeps what it decoded", "ab\x00\x00\x20\x61\x62"s, kUnicode, "a"},
      {"compact form that decodes nothing keeps the legacy name", "legacy.txt\x00"s, kUnicode,
       "legacy.txt"},
      {"UTF-8 form without a zero byte", "\xE6\x8A\xA5\xE5\x91\x8A\\\xE6\x96\x87.txt", kUnicode,
       "\xE6\x8A\xA5\xE5\x91\x8A\\\xE6\x96\x87.txt"},
      {"legacy Chinese code page", "\xB1\xA8\xB8\xE6.txt", 0, "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
      {"legacy trail byte 0x5C is no separator", "\x95\x5C\\\x95\x5C.txt", 0, "表\\表.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole field is stored as FILE_NAME, with NAME_SIZE equal to its full length, so a zero
    // byte and the bytes after it are inside the name area. The kUnicode flag chooses whether the
    // reader looks for a second encoding there.
    Rar4File f = File4(c.field);
    f.flags = c.flags;
    Rar4Builder rar;
    rar.Main().File(f).End();
    EXPECT_EQ(List(rar.Str()).files, L({c.expected}));
  }
}

TEST_F(RarTest, Rar4FoldersByDirectoryFlagsWhateverTheAttributes) {
  const struct {
    const char* label;
    std::uint16_t flags;
    std::uint8_t host;
    std::uint8_t unpVer;
    std::uint32_t attr;
    bool folder;
  } cases[] = {
      {"windows folder", kDirectory, kHostWin32, 20, 0x10, true},
      {"read-only windows folder", kDirectory, kHostWin32, 20, 0x11, true},
      {"hidden windows folder", kDirectory, kHostWin32, 20, 0x12, true},
      {"archive-bit windows folder", kDirectory, kHostWin32, 20, 0x30, true},
      {"unix folder 0755", kDirectory, kHostUnix, 20, 0x41ED, true},
      {"unix folder without mode bits", kDirectory, kHostUnix, 20, 0x4000, true},
      {"folder with zero attributes", kDirectory, kHostWin32, 29, 0x00, true},
      {"file whose attributes say folder", 0x00C0, kHostWin32, 29, 0x10, false},
      {"unix file", 0x0000, kHostUnix, 29, 0x81A4, false},
      {"unix file 0666 has bit 0x10", 0x0000, kHostUnix, 29, 0x81B6, false},
      {"RAR 1.5 folder marked by attribute", 0x0000, kHostWin32, 15, 0x10, true},
      {"RAR 1.5 file", 0x0000, kHostWin32, 15, 0x20, false},
      {"RAR 1.5 unix file 0666", 0x0000, kHostUnix, 15, 0x81B6, false},
      {"RAR 1.5 unix folder", 0x0000, kHostUnix, 15, 0x41ED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The entry has no data, so only the flags, host, version and attributes of the row can make
    // it a folder. The pattern "entry" meets the last component of top\entry.
    Rar4File f = File4("top\\entry", "");
    f.flags = c.flags;
    f.host = c.host;
    f.unpVer = c.unpVer;
    f.attr = c.attr;
    Rar4Builder rar;
    rar.Main().File(f).End();
    const Listing all = List(rar.Str(), "entry");
    // 0x00C0 lacks the 0x20 bit of kDirectory and is read as a file. At version 15 attribute 0x10
    // decides, but for a Unix host 0x81B6 is a file although it holds bit 0x10, while 0x41ED is a
    // folder.
    EXPECT_EQ(all.files, c.folder ? L({}) : L({"top\\entry"}));
    EXPECT_EQ(all.folders, c.folder ? L({"top\\entry"}) : L({}));
  }
}

TEST_F(RarTest, Rar4HighPackSizeStepsOverDataOfGigabytes) {
  Rar4File big = File4("big.bin", "");
  big.flags = kLarge;
  // The builder splits this value, writing 100 into PACK_SIZE and 1 into HIGH_PACK_SIZE because
  // kLarge is set.
  big.pack = (std::uint64_t{1} << 32) + 100;  // 4 GiB + 100: the low half alone points at 100
  Rar4Builder head;
  head.Main().File(big);
  Rar4Builder tail;
  tail.File(File4("after.txt")).End();
  // Every builder begins with the marker, so it is cut off the blocks that are pasted further into
  // the file.
  const std::string afterBlocks = tail.Str().substr(kMark.size());
  // big has no bytes of its own, so its data area starts at head.Size(), and after.txt sits 4 GiB
  // + 100 bytes later.
  const std::uint64_t next = head.Size() + *big.pack;
  // A decoy where the low 32 bits would land.
  Rar4Builder decoy;
  decoy.File(File4("decoy.txt"));
  const std::string path = WriteSparse({{0, head.Str()},
                                        {head.Size() + 100, decoy.Str().substr(kMark.size())},
                                        {next, afterBlocks}});
  // The sparse file is read straight from its path. decoy.txt may not appear, which shows the step
  // used all 64 bits of the size.
  EXPECT_EQ(test::ListWith(ListRarMatches, path, "*", false), L({"big.bin", "after.txt"}));
}

TEST_F(RarTest, Rar4EndOfArchiveEndsTheWalk) {
  Rar4Builder rar;
  // A second archive header and a file after the end block are never reached.
  rar.Main().File(File4("inside.txt")).End().Main().File(File4("after-end.txt"));
  EXPECT_EQ(List(rar.Str()).files, L({"inside.txt"}));
  Rar4Builder volume;
  // Archive CRC, REV space and volume number follow the end block's base header.
  volume.Main(0x0001).File(File4("v.txt")).End(0x400F, std::string(13, '\0'));
  // Zero bytes behind the volume's end block would be read as a further block if the walk went
  // past it.
  volume.Raw(std::string(64, '\0'));
  EXPECT_EQ(List(volume.Str()).files, L({"v.txt"}));
}

TEST_F(RarTest, Rar4OldArchiveWithoutEndBlockEndsAtEndOfFile) {
  Rar4Builder rar;
  rar.Main().File(File4("one.txt")).File(File4("two.txt"));
  EXPECT_EQ(List(rar.Str()).files, L({"one.txt", "two.txt"}));
}

TEST_F(RarTest, Rar4TruncatedArchiveListsEntriesBeforeTheCut) {
  Rar4Builder rar;
  rar.Main().File(File4("one.txt", "0123456789"));
  // second is the offset of two.txt's block. Its name starts 32 bytes in: a 7-byte base header
  // plus 25 bytes of fixed fields.
  const std::size_t second = rar.Size();
  rar.File(File4("two.txt", "0123456789")).End();
  const std::size_t secondName = second + 32;
  const struct {
    const char* label;
    std::size_t length;
    MatchList expected;
  } cases[] = {
      {"marker only", kMark.size(), {}},
      {"inside the archive header", kMark.size() + 5, {}},
      {"inside the second base header", second + 4, L({"one.txt"})},
      {"inside the second fixed fields", second + 20, L({"one.txt"})},
      {"inside the second name", secondName + 3, L({"one.txt"})},
      {"inside the second data", secondName + 7 + 4, L({"one.txt", "two.txt"})},
      {"before the end block", rar.Size() - 7, L({"one.txt", "two.txt"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Listing all = List(rar.Str().substr(0, c.length));
    EXPECT_EQ(all.files, c.expected);
    // A cut archive is no failure: the walk lists what was whole before the cut and reports no
    // problem.
    EXPECT_EQ(all.problem, FailureKind::kNone);
  }
}

TEST_F(RarTest, Rar4SizesPointingOutsideTheFileStopTheWalk) {
  Rar4File longName = File4("bad.txt");
  // NAME_SIZE 500 runs past the header this block declares.
  longName.nameSize = 500;
  Rar4File hugeData = File4("huge.txt");
  hugeData.pack = 0xFFFFFFF0;
  Rar4File hugeHigh = File4("huge-high.txt");
  hugeHigh.flags = kLarge;
  // With kLarge set this fills both size halves, so the step lands near 2^64 and far beyond the
  // file.
  hugeHigh.pack = 0xFFFFFFFFFFFFFFF0;
  const struct {
    const char* label;
    Rar4Builder bad;
    MatchList expected;
  } cases[] = {
      {"HEAD_SIZE beyond the file",
       Rar4Builder()
           .Main()
           .File(File4("ok.txt"))
           .Block(0x74, kLongBlock, std::string(40, 'x'), "", 60000),
       L({"ok.txt"})},
      {"HEAD_SIZE below the base header",
       Rar4Builder().Main().File(File4("ok.txt")).Block(0x74, 0, "", "", 3).File(File4("no.txt")),
       L({"ok.txt"})},
      {"HEAD_SIZE zero would not move",
       Rar4Builder().Main().File(File4("ok.txt")).Block(0x7A, 0, "", "", 0).File(File4("no.txt")),
       L({"ok.txt"})},
      {"file header shorter than its fixed fields",
       Rar4Builder()
           .Main()
           .File(File4("ok.txt"))
           .Block(0x74, kLongBlock, std::string(20, '\0'))
           .File(File4("no.txt")),
       L({"ok.txt"})},
      {"large file header shorter than its fixed fields",
       Rar4Builder()
           .Main()
           .File(File4("ok.txt"))
           .Block(0x74, kLongBlock | kLarge, std::string(30, '\0'))
           .File(File4("no.txt")),
       L({"ok.txt"})},
      {"NAME_SIZE beyond HEAD_SIZE",
       Rar4Builder().Main().File(File4("ok.txt")).File(longName).File(File4("no.txt")),
       L({"ok.txt"})},
      {"PACK_SIZE beyond the file",
       Rar4Builder().Main().File(File4("ok.txt")).File(hugeData).File(File4("no.txt")),
       L({"ok.txt", "huge.txt"})},
      {"HIGH_PACK_SIZE beyond the file",
       Rar4Builder().Main().File(File4("ok.txt")).File(hugeHigh).File(File4("no.txt")),
       L({"ok.txt", "huge-high.txt"})},
      {"ADD_SIZE beyond the file",
       Rar4Builder()
           .Main()
           .File(File4("ok.txt"))
           .Block(0x76, kLongBlock, "\xF0\xFF\xFF\xFF")
           .File(File4("no.txt")),
       L({"ok.txt"})},
      {"old subblock too short for its data size",
       Rar4Builder()
           .Main()
           .File(File4("ok.txt"))
           .Block(0x77, 0, "\x01\x00"sv)
           .File(File4("no.txt")),
       L({"ok.txt"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(List(c.bad.Str()).files, c.expected);
  }
}

TEST_F(RarTest, Rar4EncryptedHeadersListNothingAndSaySo) {
  Rar4Builder rar;
  // Archive flag 0x0080 is all that marks the headers encrypted here. The bytes after it form a
  // well-formed file block, so a reader that ignored the flag would list its name.
  rar.Main(0x0080);
  // What follows is salt and AES output; these bytes would read as a file header otherwise.
  Rar4Builder plain;
  plain.File(File4("looks-like-a-name.txt"));
  rar.Raw("8bytesal").Raw(plain.Str().substr(kMark.size()));
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({}));
  EXPECT_EQ(all.folders, L({}));
  EXPECT_EQ(all.problem, FailureKind::kEncryptedHeaders);

  // The walk reports such an archive like one that can't be opened.
  const std::string path = Write(rar.Str(), "locked.RAR");
  QuietHooks hooks;
  // Through identification the archive is still known as RAR, yet it lists nothing and carries the
  // same failure.
  const ArchiveScan scan = ListArchiveMatches("*", path, false, hooks);
  EXPECT_EQ(scan.kind, ArchiveKind::kRar);
  EXPECT_EQ(scan.matches, L({}));
  EXPECT_EQ(scan.failure, FailureKind::kEncryptedHeaders);
}

TEST_F(RarTest, Rar4VolumesListWhatTheirOwnHeadersHold) {
  Rar4File continued = File4("big.iso", "tail of the data");
  // Both continuation flags are set, yet the entry is listed from this volume's header alone.
  continued.flags = 0x0001 | 0x0002;  // from the previous volume, into the next one
  Rar4Builder middle;
  middle.Main(0x0001 | 0x0010).File(continued).End(0x400F);
  EXPECT_EQ(List(middle.Str()).files, L({"big.iso"}));

  Rar4File first = File4("big.iso", "head of the data");
  first.flags = 0x0002;
  Rar4Builder firstVolume;
  // No end block follows, so the walk stops at the end of the file after the split entry.
  firstVolume.Main(0x0001 | 0x0100).File(File4("small.txt")).File(first);
  // A volume cut at its end: the split file's data runs to the end of the file.
  EXPECT_EQ(List(firstVolume.Str()).files, L({"small.txt", "big.iso"}));
}

TEST_F(RarTest, Rar4SamePathStoredTwiceIsListedTwice) {
  Rar4Builder rar;
  // Entries are not merged by path: each stored header yields its own match, and plain files imply
  // no folder.
  rar.Main().File(File4("dup.txt", "v1")).File(File4("dup.txt", "v2")).End();
  EXPECT_EQ(List(rar.Str()).files, L({"dup.txt", "dup.txt"}));
  EXPECT_EQ(List(rar.Str()).folders, L({}));
}

TEST_F(RarTest, ShortFilesListNothing) {
  // Lengths cut through the 7-byte marker, through the archive header (bytes 7 to 20) and through
  // the file's base header from byte 20 on; none of them lists anything or reports a problem.
  for (std::size_t length : {0U, 1U, 7U, 8U, 13U, 19U, 20U, 26U}) {
    SCOPED_TRACE(length);
    Rar4Builder rar;
    rar.Main().File(File4("a.txt"));
    const Listing all = List(rar.Str().substr(0, length));
    EXPECT_EQ(all.files, L({}));
    EXPECT_EQ(all.problem, FailureKind::kNone);
  }
}

TEST_F(RarTest, OtherSignaturesListNothing) {
  Rar4Builder rar;
  rar.Main().File(File4("a.txt"));
  std::string wrongVersion = rar.Str();
  // Byte 6 is the last byte of the RAR 1.5-4 marker.
  wrongVersion[6] = '\x02';
  // A stub of 102 bytes comes before a valid archive. Listing nothing shows that the reader looks
  // for the signature only at the start.
  const std::string sfx = "MZ" + std::string(100, '\0') + rar.Str();
  for (const std::string& bytes : {wrongVersion, sfx}) {
    EXPECT_EQ(List(bytes).files, L({}));
  }
}

TEST_F(RarTest, SignatureZeroByteIsPartOfTheSignature) {
  Rar4Builder rar4;
  rar4.Main().File(File4("a.txt"));
  Rar5Builder rar5;
  rar5.Main().File(File5("a.txt"));
  const struct {
    std::string bytes;
    ArchiveKind kind;
  } cases[] = {
      {rar4.Str(), ArchiveKind::kRar},
      {rar5.Str(), ArchiveKind::kRar},
      {std::string(rar4.Str()).replace(6, 1, "\x02"), ArchiveKind::kNone},
      {std::string(rar5.Str()).replace(7, 1, "\x05"), ArchiveKind::kNone},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.bytes, "sig.rar");
    // The case index is the row's offset in the array, so a failure names the row.
    EXPECT_EQ(DetectArchiveKind(path), c.kind) << "case " << (&c - cases);
  }
}

// ---------------------------------------------------------------------------------------------
// Abort

TEST_F(RarTest, AbortEndsTheWalkAndKeepsWhatWasFound) {
  Rar4Builder rar4;
  Rar5Builder rar5;
  rar4.Main();
  rar5.Main();
  for (int i = 0; i < 50; ++i) {
    rar4.File(File4("f" + std::to_string(i) + ".txt"));
    rar5.File(File5("f" + std::to_string(i) + ".txt"));
  }
  rar4.End();
  rar5.End();
  for (const std::string* bytes : {&rar4.Str(), &rar5.Str()}) {
    const std::string path = Write(*bytes);
    Failure error;
    // One open file serves both runs. Each run walks it from the start.
    const ArchiveFile file = ArchiveFile::Open(path, &error);
    ASSERT_TRUE(file.IsOpen()) << error;

    // An abort that never comes lets all 50 entries through, and the pump count shows the reader
    // asked at least once per entry.
    test::AbortAfterPumps never(1 << 30);
    const ReadOutcome whole = ListRarMatches(file, NameGlobMatcher("*"), false, never);
    EXPECT_EQ(whole.matches.size(), 50U);
    EXPECT_GE(never.Pumps(), 50);  // a turn at every entry at least

    test::AbortAfterPumps soon(9);
    const ReadOutcome part = ListRarMatches(file, NameGlobMatcher("*"), false, soon);
    // The walk takes exactly ten turns and then stops. Fewer than ten matches survive, and they
    // are the first ones of the full listing in the same order.
    EXPECT_EQ(soon.Pumps(), 10);
    ASSERT_LT(part.matches.size(), 10U);
    EXPECT_TRUE(std::equal(part.matches.begin(), part.matches.end(), whole.matches.begin()));
  }
}

// ---------------------------------------------------------------------------------------------
// RAR5

TEST_F(RarTest, Rar5ListsFilesAndFoldersInArchiveOrder) {
  Rar5Builder rar;
  rar.Main()
      .File(File5("readme.txt"))
      .File(Folder5("docs"))
      .File(File5("docs/guide.TXT"))
      .File(File5("src/lib/main.c"))
      .End();
  const Listing all = List(rar.Str());
  // RAR5 names use "/" yet are listed with "\", the same as the RAR 1.5-4 listing of the same
  // tree.
  EXPECT_EQ(all.files, L({"readme.txt", "docs\\guide.TXT", "src\\lib\\main.c"}));
  EXPECT_EQ(all.folders, L({"docs", "src", "src\\lib"}));
  EXPECT_EQ(all.problem, FailureKind::kNone);
  EXPECT_EQ(List(rar.Str(), "*.txt").files, L({"readme.txt", "docs\\guide.TXT"}));
}

TEST_F(RarTest, Rar5NamesAreUtf8) {
  Rar5Builder rar;
  rar.Main().File(File5("\xE6\x8A\xA5\xE5\x91\x8A/\xE6\x96\x87\xE6\xA1\xA3.txt")).End();
  // The last component is two 3-byte characters followed by ".txt", and "?" must take the first of
  // them whole.
  const Listing all = List(rar.Str(), "?\xE6\xA1\xA3.txt");
  EXPECT_EQ(all.files, L({"\xE6\x8A\xA5\xE5\x91\x8A\\\xE6\x96\x87\xE6\xA1\xA3.txt"}));
  EXPECT_EQ(List(rar.Str()).folders, L({"\xE6\x8A\xA5\xE5\x91\x8A"}));
}

// "/" is RAR5's only separator: a backslash is part of a (Unix) name. It used to split the name,
// giving a phantom folder "dir\back". It is listed as U+FF3C, since "\" separates our paths.
TEST_F(RarTest, Rar5BackslashIsAnOrdinaryCharacter) {
  Rar5Builder rar;
  rar.Main()
      .File(File5("dir/back\\slash.txt"))
      .File(Folder5("dir/odd\\folder"))
      .File(File5("\\lead"))
      .End();
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({"dir\\back\uFF3Cslash.txt", "\uFF3Clead"}));
  EXPECT_EQ(all.folders, L({"dir", "dir\\odd\uFF3Cfolder"}));
  // "back*" matches because back\slash.txt is one component. "slash.txt" finds nothing, because no
  // separator comes before it.
  EXPECT_EQ(List(rar.Str(), "back*").files, L({"dir\\back\uFF3Cslash.txt"}));
  EXPECT_EQ(List(rar.Str(), "slash.txt").files, L({}));
}

// Unlike RAR5, RAR 1.5-4 store "\" as the separator whatever the host: rar on Unix turns "/"
// into "\" when it writes (the real archives of the corpus show it).
TEST_F(RarTest, Rar4FromUnixKeepsBackslashAsTheSeparator) {
  Rar4File unixFile = File4("testdir\\test.txt");
  unixFile.host = kHostUnix;
  unixFile.attr = 0x81A4;
  Rar4Builder rar;
  rar.Main().File(unixFile).File(Folder4("testdir\\sub", 0x41ED, kHostUnix)).End();
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({"testdir\\test.txt"}));
  // testdir is stored by no header, yet it is implied by both entries; sub is stored as a Unix
  // folder.
  EXPECT_EQ(all.folders, L({"testdir", "testdir\\sub"}));
}

TEST_F(RarTest, Rar5FoldersByDirectoryFlagWhateverTheAttributes) {
  const struct {
    const char* label;
    bool directory;
    std::uint64_t attr;
    bool folder;
  } cases[] = {
      {"windows folder", true, 0x10, true},
      {"read-only hidden folder", true, 0x13, true},
      {"unix folder", true, 0x41ED, true},
      {"flag without attribute bit", true, 0x20, true},
      {"attribute bit without flag", false, 0x10, false},
      {"unix file", false, 0x81A4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Rar5File f = File5("top/entry", "");
    f.directory = c.directory;
    f.attr = c.attr;
    Rar5Builder rar;
    rar.Main().File(f).End();
    const Listing all = List(rar.Str(), "entry");
    // Only the directory flag decides here: attribute 0x10 alone leaves a file, and the flag with
    // plain 0x20 still gives a folder.
    EXPECT_EQ(all.files, c.folder ? L({}) : L({"top\\entry"}));
    EXPECT_EQ(all.folders, c.folder ? L({"top\\entry"}) : L({}));
  }
}

TEST_F(RarTest, Rar5ServiceHeadersAreNotEntries) {
  Rar5Builder rar;
  rar.Main()
      .Service("CMT", "archive comment")
      .File(File5("a.txt"))
      .Service("STM", ":stream data")
      .File(Folder5("dir"))
      .Service("QO", std::string(200, 'q'))
      .Service("RR", std::string(300, 'r'))
      .End();
  const Listing all = List(rar.Str());
  // Service headers have type 3, and their data may be large, yet none of them is listed.
  EXPECT_EQ(all.files, L({"a.txt"}));
  EXPECT_EQ(all.folders, L({"dir"}));
}

TEST_F(RarTest, Rar5ExtraAreasAndUnknownHeadersAreSkipped) {
  Rar5File withExtra = File5("extra.txt");
  // Records: high-precision time, then a version record.
  withExtra.extra =
      Vint(10) + Vint(3) + Vint(0x3) + std::string(8, 't') + Vint(3) + Vint(4) + Vint(0) + Vint(1);
  Rar5File minimal = File5("minimal.txt");
  minimal.withTimeAndCrc = false;
  Rar5Builder rar;
  rar.Main()
      .File(withExtra)
      .Header(77, 0x0004, "future fields", Vint(2) + Vint(9) + "x", "future data")
      .File(minimal)
      .End();
  EXPECT_EQ(List(rar.Str()).files, L({"extra.txt", "minimal.txt"}));
}

TEST_F(RarTest, Rar5PaddedVintsAreAccepted) {
  // The size field may take three bytes, other fields up to ten.
  std::string fields = Vint(0, 2) + Vint(4, 3) + Vint(0x20, 4) + Vint(0) + Vint(1, 2) +
                       Vint(10, 10) + "pad.txt\xE2\x9C\x93";
  // Type 2, then header flags 0x0002 announcing a data size, then that size, 4, for the "data"
  // appended below. Each of these is padded to a different length. The name length, 10, is spread
  // over ten bytes and covers "pad.txt" plus a 3-byte character.
  std::string body = Vint(2, 2) + Vint(0x0002, 3) + Vint(4, 5) + fields;
  // A header-size field of three bytes is accepted here, while the four-byte field in the
  // out-of-bounds test stops the walk.
  std::string sized = Vint(body.size(), 3) + body;
  Bytes header;
  header.U32(Crc32(sized)).Raw(sized).Raw("data");
  Rar5Builder rar;
  rar.Main().Raw(header.Str()).File(File5("next.txt")).End();
  EXPECT_EQ(List(rar.Str()).files, L({"pad.txt\xE2\x9C\x93", "next.txt"}));
}

TEST_F(RarTest, Rar5LargeDataSizeStepsOverDataOfGigabytes) {
  Rar5File big = File5("big.bin", "");
  big.dataSize = (std::uint64_t{1} << 32) + 100;
  Rar5Builder head;
  head.Main().File(big);
  Rar5Builder tail;
  tail.File(File5("after.txt")).End();
  Rar5Builder decoy;
  decoy.File(File5("decoy.txt"));
  // As in the RAR 1.5-4 test, the decoy sits where the low 32 bits of the size would lead, and
  // after.txt sits at the full 64-bit step.
  const std::uint64_t next = head.Str().size() + *big.dataSize;
  const std::string path =
      WriteSparse({{0, head.Str()},
                   {head.Str().size() + 100, decoy.Str().substr(kRar5Mark.size())},
                   {next, tail.Str().substr(kRar5Mark.size())}});
  EXPECT_EQ(test::ListWith(ListRarMatches, path, "*", false), L({"big.bin", "after.txt"}));
}

TEST_F(RarTest, Rar5EndOfArchiveEndsTheWalk) {
  Rar5Builder rar;
  // Forty zero bytes and a further file after the end header are never read as entries.
  rar.Main(0x0001).File(File5("inside.txt")).End(0x0001).Raw(std::string(40, '\0'));
  rar.File(File5("after-end.txt"));
  EXPECT_EQ(List(rar.Str()).files, L({"inside.txt"}));
}

TEST_F(RarTest, Rar5EncryptedHeadersListNothingAndSaySo) {
  Bytes crypt;
  crypt.Raw(Vint(0)).Raw(Vint(1)).U8(15).Raw(std::string(16, 's')).Raw(std::string(12, 'c'));
  Rar5Builder rar;
  // An encryption header of type 4 comes straight after the signature, with no archive header.
  // What follows would parse as a plain archive with a file if read as such.
  rar.Header(4, 0, crypt.Str());
  Rar5Builder plain;
  plain.Main().File(File5("looks-like-a-name.txt")).End();
  rar.Raw(std::string(16, 'i')).Raw(plain.Str().substr(kRar5Mark.size()));
  const Listing all = List(rar.Str());
  EXPECT_EQ(all.files, L({}));
  EXPECT_EQ(all.folders, L({}));
  EXPECT_EQ(all.problem, FailureKind::kEncryptedHeaders);
}

TEST_F(RarTest, Rar5TruncatedArchiveListsEntriesBeforeTheCut) {
  Rar5Builder rar;
  rar.Main().File(File5("one.txt", "0123456789"));
  // second is the start of the second header's 4-byte CRC, and secondData is the start of its 10
  // data bytes.
  const std::size_t second = rar.Str().size();
  rar.File(File5("two.txt", "0123456789"));
  const std::size_t secondData = rar.Str().size() - 10;
  rar.End();
  const struct {
    const char* label;
    std::size_t length;
    MatchList expected;
  } cases[] = {
      {"signature only", kRar5Mark.size(), {}},
      {"inside the main header", kRar5Mark.size() + 5, {}},
      {"inside the second CRC", second + 2, L({"one.txt"})},
      {"inside the second header", second + 12, L({"one.txt"})},
      {"inside the second name", secondData - 3, L({"one.txt"})},
      {"inside the second data", secondData + 4, L({"one.txt", "two.txt"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Listing all = List(rar.Str().substr(0, c.length));
    // As with RAR 1.5-4, a cut archive lists every header that was whole and reports no problem.
    EXPECT_EQ(all.files, c.expected);
    EXPECT_EQ(all.problem, FailureKind::kNone);
  }
}

TEST_F(RarTest, Rar5SizesPointingOutsideTheFileStopTheWalk) {
  const auto with = [](const std::string& bad) {
    Rar5Builder rar;
    // The bad bytes sit between ok.txt and no.txt, so each row shows the walk stopping there.
    rar.Main().File(File5("ok.txt")).Raw(bad).File(File5("no.txt")).End();
    return rar.Str();
  };
  // "CRC!" stands where a CRC belongs and matches nothing. The listing does not depend on it, as
  // the test of oversized extra areas shows with its own "CRC!" headers.
  const auto sized = [](const std::string& sizeAndBody) { return "CRC!" + sizeAndBody; };
  const auto framed = [](const std::string& body) { return "CRC!" + Vint(body.size()) + body; };
  Rar5File hugeData = File5("huge.txt");
  hugeData.dataSize = 0xFFFFFFFFFFFFFFF0;
  Rar5Builder huge;
  huge.Main().File(File5("ok.txt")).File(hugeData).File(File5("no.txt"));
  // The name length is 200, but only five name bytes follow.
  const std::string longName =
      Vint(0) + Vint(0) + Vint(0x20) + Vint(0) + Vint(1) + Vint(200) + "short";
  const struct {
    const char* label;
    std::string bytes;
    MatchList expected;
  } cases[] = {
      {"header size beyond the file", with(sized(Vint(50000) + "\x02\x00"s)), L({"ok.txt"})},
      {"header size zero", with(sized(Vint(0) + "\x02\x00"s)), L({"ok.txt"})},
      {"header size in four bytes", with(sized(Vint(9, 4) + "\x02\x00"s)), L({"ok.txt"})},
      {"type vint running past the header", with(framed("\x82\x80")), L({"ok.txt"})},
      {"name longer than the header", with(framed(Vint(2) + Vint(0) + longName)), L({"ok.txt"})},
      {"name running into the extra area",
       with(framed(Vint(2) + Vint(1) + Vint(6) + Vint(0) + Vint(0) + Vint(0x20) + Vint(0) +
                   Vint(1) + Vint(6) + "abcdef")),
       L({"ok.txt"})},
      {"data size beyond the file", huge.Str(), L({"ok.txt", "huge.txt"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(List(c.bytes).files, c.expected);
  }
}

TEST_F(RarTest, Rar5ExtraSizeBeyondTheHeaderBoundsNothing) {
  // The step to the next header does not depend on it, so the walk goes on.
  const std::string fileFields =
      Vint(0) + Vint(0) + Vint(0x20) + Vint(0) + Vint(1) + Vint(9) + "inner.txt";
  const std::string mainBody = Vint(1) + Vint(0x0005) + Vint(44) + Vint(0);
  // The archive header declares a 44-byte extra area and the file header a 200-byte one, both
  // beyond their own headers. The walk steps by the header size, so inner.txt and next.txt are
  // both listed.
  const std::string fileBody = Vint(2) + Vint(0x0001) + Vint(200) + fileFields;
  Rar5Builder rar;
  rar.Raw("CRC!" + Vint(mainBody.size()) + mainBody)
      .Raw("CRC!" + Vint(fileBody.size()) + fileBody)
      .File(File5("next.txt"))
      .End();
  EXPECT_EQ(List(rar.Str()).files, L({"inner.txt", "next.txt"}));
}

TEST_F(RarTest, Rar5VolumesListWhatTheirOwnHeadersHold) {
  Rar5Builder rar;
  // Main header: volume, with a volume number; the split file carries flags 0x0008 and 0x0010.
  rar.Header(1, 0, Vint(0x0003) + Vint(2));
  Rar5File continued = File5("big.iso", "middle of the data");
  continued.headerFlags = 0x0008 | 0x0010;
  rar.File(continued).End(0x0001);
  // A file continued from an earlier volume and into a later one is listed from this volume alone.
  EXPECT_EQ(List(rar.Str()).files, L({"big.iso"}));
}

// ---------------------------------------------------------------------------------------------
// Real archives

std::string ToBackslashes(std::string line) {
  std::replace(line.begin(), line.end(), '/', '\\');
  return line;
}

// The folders a folder search must find: the stored ones and every one implied by a path.
std::set<std::string> ExpectedFolders(const std::vector<std::string>& lines) {
  std::set<std::string> folders;
  for (const std::string& raw : lines) {
    std::string line = ToBackslashes(raw);
    if (line.ends_with('\\')) line.pop_back();
    if (line.empty()) continue;
    if (raw.ends_with('/')) folders.insert(line);
    for (std::size_t cut = line.find('\\'); cut != std::string::npos;
         cut = line.find('\\', cut + 1)) {
      if (cut > 0) folders.insert(line.substr(0, cut));
    }
  }
  return folders;
}

struct ManifestRow {
  // verdict keeps only the text after the vote; features is read as column 3.
  std::string verdict;  // expected_by without the tools' vote: "ERROR: ..." or the tools' names
  std::string features;
};

// Maps "format/file name" from column 0 to its row. Rows with fewer than eight columns are
// dropped. If "] " is missing, npos + 2 wraps to 1 and only the "[" is removed.
std::map<std::string, ManifestRow> ReadManifest(const std::string& corpus) {
  std::map<std::string, ManifestRow> rows;
  for (const std::string& row : test::ReadLines(corpus + "/MANIFEST.tsv")) {
    std::vector<std::string> columns;
    std::size_t from = 0;
    for (std::size_t tab; (tab = row.find('\t', from)) != std::string::npos; from = tab + 1) {
      columns.push_back(row.substr(from, tab - from));
    }
    columns.push_back(row.substr(from));
    if (columns.size() <= 7) continue;
    // The column reads like "[2/3] ERROR: rarfile+libarchive": the vote, then the verdict.
    std::string_view verdict = columns[7];
    if (verdict.starts_with('[')) {
      verdict.remove_prefix(std::min(verdict.find("] ") + 2, verdict.size()));
    }
    rows[columns[0]] = {std::string(verdict), columns[3]};
  }
  return rows;
}

// Whether every item of part occurs in whole, in the same order.
bool IsOrderedPart(const MatchList& part, const MatchList& whole) {
  auto at = whole.begin();
  for (const std::string& item : part) {
    at = std::find(at, whole.end(), item);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

// Fuzzed archives where the tools read a header's fields past the size the header declares; a
// reader bounded by the declared sizes can't reach their entries.
const std::set<std::string> kReadPastDeclaredSize = {
    "rar5/libarchive__test_read_format_rar5_decode_number_out_of_bounds_read.rar",
    "rar5/libarchive__test_read_format_rar5_unpacked_size_exceeds_declared.rar",
};

TEST(RarCorpus, ListsWhatTheToolsAgreeOn) {
  const std::string corpus = test::CorpusDir();
  // Without a corpus folder the test is skipped, not failed.
  if (corpus.empty()) GTEST_SKIP() << "no corpus folder with real archives";
  const std::map<std::string, ManifestRow> manifest = ReadManifest(corpus);
  const std::string suffix = ".expected.txt";

  int exact = 0;
  int rejected = 0;
  int continuedInVolumes = 0;
  int readPast = 0;
  int selfExtractors = 0;
  for (const char* format : {"rar4", "rar5"}) {
    const std::filesystem::path folder = std::filesystem::path(corpus) / format;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      const std::string listing = item.path().string();
      if (!listing.ends_with(suffix)) continue;
      // Each archive is found through its listing file: stripping ".expected.txt" gives the
      // archive path, and the format folder plus the file name give the manifest key.
      const std::string archive = listing.substr(0, listing.size() - suffix.size());
      const std::string key =
          std::string(format) + "/" + std::filesystem::path(archive).filename().string();
      SCOPED_TRACE(key);
      const auto row = manifest.find(key);
      // An archive missing from the manifest gets an empty row, so it falls to the strict
      // comparison at the end.
      const ManifestRow info = row == manifest.end() ? ManifestRow{} : row->second;
      const ReadOutcome files = test::ReadWith(ListRarMatches, archive, "*", false);
      const ReadOutcome folders = test::ReadWith(ListRarMatches, archive, "*", true);
      if (info.verdict.starts_with("ERROR")) {
        ++rejected;  // only that it returns, which the sanitizer build checks closely
        continue;
      }
      // Self-extractors begin with a program stub: identification turns them away.
      const std::string head = test::ReadFile(archive).substr(0, kRar5Mark.size());
      // The first eight bytes must start with either marker. Anything else is treated as a
      // self-extractor.
      if (!head.starts_with(kMark) && !head.starts_with(kRar5Mark)) {
        Failure error;
        const ArchiveFile file = ArchiveFile::Open(archive, &error);
        // Even with a .rar name, identification returns no kind, and the reader lists nothing from
        // the file.
        EXPECT_EQ(DetectArchiveKind(file, "renamed.rar"), ArchiveKind::kNone);
        EXPECT_EQ(files.matches, L({}));
        ++selfExtractors;
        continue;
      }
      EXPECT_EQ(files.problem, FailureKind::kNone);
      const std::vector<std::string> lines = test::ReadLines(listing);
      MatchList expectedFiles;
      for (const std::string& line : lines) {
        // Lines ending in "/" are folders, so only the other lines become expected files.
        if (!line.ends_with('/')) expectedFiles.push_back(ToBackslashes(line));
      }
      const std::set<std::string> listedFolders(folders.matches.begin(), folders.matches.end());
      // A set the same size as the list proves that no folder was listed twice.
      EXPECT_EQ(listedFolders.size(), folders.matches.size()) << "a folder listed twice";
      const std::set<std::string> expectedFolders = ExpectedFolders(lines);
      if (files.matches == expectedFiles && listedFolders == expectedFolders) {
        ++exact;
      } else if (info.features.find("multi-volume") != std::string::npos) {
        // The tools leave out an entry continued from the previous volume; this reader lists
        // it, so it lists the tools' entries and more, all of them entries of the set.
        ++continuedInVolumes;
        // The tools' files must appear in the reader's list in order. Every listed file must be an
        // entry of the whole set, and the folders must lie between the tools' folders and the
        // set's.
        EXPECT_TRUE(IsOrderedPart(expectedFiles, files.matches));
        const std::vector<std::string> setLines = test::ReadLines(archive + ".expected-set.txt");
        ASSERT_FALSE(setLines.empty()) << "no listing of the whole set";
        const std::set<std::string> setEntries = [&] {
          std::set<std::string> entries;
          for (const std::string& line : setLines) entries.insert(ToBackslashes(line));
          return entries;
        }();
        for (const std::string& entry : files.matches) EXPECT_EQ(setEntries.count(entry), 1U);
        const std::set<std::string> setFolders = ExpectedFolders(setLines);
        EXPECT_TRUE(std::includes(setFolders.begin(), setFolders.end(), listedFolders.begin(),
                                  listedFolders.end()));
        EXPECT_TRUE(std::includes(listedFolders.begin(), listedFolders.end(),
                                  expectedFolders.begin(), expectedFolders.end()));
      } else if (kReadPastDeclaredSize.count(key) != 0) {
        ++readPast;
        // Here the reader may list less, but only in the tools' order and only folders the tools
        // also show.
        EXPECT_TRUE(IsOrderedPart(files.matches, expectedFiles));
        EXPECT_TRUE(std::includes(expectedFolders.begin(), expectedFolders.end(),
                                  listedFolders.begin(), listedFolders.end()));
      } else {
        EXPECT_EQ(files.matches, expectedFiles);
        EXPECT_EQ(listedFolders, expectedFolders);
      }
    }
  }
  // At least one archive must match exactly, so a corpus that matched nothing can't pass
  // unnoticed.
  EXPECT_GT(exact, 0);
  std::cout << "[ INFO     ] " << exact << " archives listed exactly as expected; "
            << continuedInVolumes << " volumes list continued entries the tools leave out; "
            << readPast << " fuzzed archives the tools read past declared sizes; " << rejected
            << " that the tools reject only ran; " << selfExtractors
            << " self-extractors are turned away by identification\n";
}

TEST(RarCorpus, EndToEndThroughIdentification) {
  const std::string corpus = test::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus folder with real archives";
  const std::string path = corpus + "/rar4/libarchive__test_read_format_rar_unicode.rar";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "archive not in this corpus";
  QuietHooks hooks;
  // The full path through identification, with a pattern in upper case. Expected lines end in
  // lower-case ".txt", so this also checks that case is ignored end to end.
  const ArchiveScan scan = ListArchiveMatches("*.TXT", path, false, hooks);
  EXPECT_EQ(scan.kind, ArchiveKind::kRar);
  MatchList expected;
  for (const std::string& line : test::ReadLines(path + ".expected.txt")) {
    if (line.ends_with(".txt")) expected.push_back(ToBackslashes(line));
  }
  EXPECT_EQ(scan.matches, expected);
  // An empty expected list would make the comparison above pass vacuously.
  EXPECT_FALSE(expected.empty());
}

}  // namespace
}  // namespace orvalen
