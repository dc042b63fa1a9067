/*
 * Checks how ListAceMatches lists ACE archives, using fixtures built byte by byte with the ace
 * builder helpers. Read writes each fixture to a scratch file and returns the whole ReadOutcome,
 * with its matches and its problem kind; List keeps only the matches. The tests cover finding the
 * main header behind prefixes and false marks, turning headers into entries, keeping the entries
 * that come before any damage while reporting kDamaged, and stopping the walk through the abort
 * hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "readers/readers.h"
#include "tests/ace_builder.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

using test::Bytes;
using test::ListWith;
using test::TempDir;

using namespace test::ace;

// One scratch file for every fixture: many tests list hundreds of variants.
ReadOutcome Read(const std::string& bytes, bool folderTarget = false,
                 std::string_view pattern = "*") {
  // The static directory is made on the first call and kept until exit; every call rewrites the
  // same a.ace, so each outcome must be used before the next Read replaces the file.
  static const TempDir dir;
  return test::ReadWith(ListAceMatches, dir.Write("a.ace", bytes), pattern, folderTarget);
}

// Drops the problem kind, for tests that only compare names.
MatchList List(const std::string& bytes, bool folderTarget = false,
               std::string_view pattern = "*") {
  return Read(bytes, folderTarget, pattern).matches;
}

TEST(AceFixtures, BuilderChecksumIsTheAceOne) {
  // Every fixture header's checksum comes from AceCrc32, so the builder is pinned to this fixed
  // value for the input "123456789" before any reader test relies on it.
  EXPECT_EQ(AceCrc32("123456789"), 0x340BC6D9U);
}

// The main header's length comes from its HEAD_SIZE, whatever its flags, AV string or comment.
TEST(AceMainHeader, WalkStartsBehindTheRealMainHeader) {
  struct Case {
    const char* name;
    MainSpec main;
  };
  // Each MainSpec gives, in order, the flags, a number (10 or 20 here), the AV string, the comment
  // and trailing reserved bytes; an empty MainSpec takes the builder's defaults, as Archive does
  // when given none.
  const Case cases[] = {
      {"solid with the usual AV string", {}},
      {"no flags", {0x0000, 10, "", "", ""}},
      {"AV string of another length",
       {kSolid | kAdvert, 20, "*REGISTERED TO A PERSON OF NOTE*", "", ""}},
      {"comment without AV", {kSolid | kV20Format | kComment, 20, "", "packed comment bytes", ""}},
      {"comment behind AV", {kSolid | kAdvert | kComment, 20, std::string(kUnregistered), "c", ""}},
      {"long comment", {kAdvert | kComment, 20, "*AV*", std::string(3000, '\x5c'), ""}},
      {"ACE 2.0 with reserved bytes",
       {kSolid | kAdvert | kV20Format, 20, "*AV*", "", "\x01\x02\x03"}},
      {"ACE 1.0 main header", {kAdvert, 10, std::string(kUnregistered), "", ""}},
  };
  // The second entry has empty data and a backslash path, and both must list unchanged whatever
  // main header stands before them.
  const std::vector<std::string> parts = {File("a.txt"), File("dir\\b.txt", "")};
  for (const Case& c : cases) {
    EXPECT_EQ(List(Archive(parts, c.main)), (MatchList{"a.txt", "dir\\b.txt"})) << c.name;
  }
}

TEST(AceMainHeader, FoundBehindAnSfxStubOrAShiftedMark) {
  // The folder "d" is not listed in a file search, so only "a.txt" is expected behind every
  // prefix.
  const std::string archive = Archive({File("a.txt"), Folder("d")});
  // The stub holds the magic too, in no valid header; the reader must keep looking.
  const std::string stub = "MZ" + std::string(300, '\x90') + "**ACE**" + std::string(700, '\0');
  struct Case {
    const char* name;
    std::string prefix;
  };
  // The last prefix holds a whole archive whose first byte is overwritten so its checksum fails;
  // "bad.txt" must not be listed and the search must go on to the real archive behind it.
  const Case cases[] = {
      {"mark at offset 8", "\x1A"},
      {"SFX stub", stub},
      {"stub with a main header that fails its checksum",
       stub + Archive({File("bad.txt")}).replace(0, 1, "\xFF")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(c.prefix + archive), MatchList{"a.txt"}) << c.name;
  }
}

// Each false mark cost a checksum over the 64 KiB its HEAD_SIZE claimed: a 512 KiB file packed
// with marks took 40 s. A stub holds a few marks; past 256 false ones the search gives up.
TEST(AceMainHeader, WindowPackedWithFalseMarksIsGivenUpOn) {
  const std::string archive = Archive({File("a.txt")});
  // Each 14-byte mark has 0xFFFF where the two size bytes sit, followed by the magic, so each mark
  // is a candidate main header whose checksum fails.
  const std::string mark("\x00\x00\xFF\xFF\x00\x00\x00**ACE**", 14);
  const auto marks = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += mark;
    return out;
  };
  // 200 false marks stay under the limit, so the archive behind them is still found.
  EXPECT_EQ(List(marks(200) + archive), MatchList{"a.txt"});
  // 300 false marks go past the limit of 256, so the search stops before reaching the archive.
  EXPECT_TRUE(List(marks(300) + archive).empty());
  // 524288 / 14 fills 512 KiB with 37449 marks and no archive, so the limit must also bound the
  // time spent.
  EXPECT_TRUE(List(marks(512 * 1024 / mark.size())).empty());
}

TEST(AceMainHeader, NothingListedWithoutAMainHeader) {
  const std::string good = Archive({File("a.txt")});
  // The expected empty listing shows that a mark 512 KiB in is past the distance the reader
  // searches.
  const std::string farBehind = std::string(512 * 1024, '\0') + good;
  // Only HEAD_TYPE 0 makes a main header; the checksum is right for the changed byte here.
  std::string retyped = MainHeader({});
  // substr(7) drops the leading bytes that Header writes again, so the same body is rebuilt as
  // type 1 with a fresh, correct checksum.
  retyped = Header(1, kSolid | kAdvert, retyped.substr(7)) + File("a.txt");
  // The inputs are the bare magic, a magic with one star out of place, an archive too far in, an
  // empty file and the retyped header; each must give no names and kDamaged.
  for (const std::string& bytes :
       {std::string("**ACE**"), std::string("*ACE**xyz"), farBehind, std::string(), retyped}) {
    const ReadOutcome outcome = Read(bytes);
    EXPECT_TRUE(outcome.matches.empty());
    EXPECT_EQ(outcome.problem, FailureKind::kDamaged);
  }
}

TEST(AceEntries, FoldersByTheDirectoryBit) {
  struct Case {
    std::uint32_t attr;
    bool folder;
  };
  // Every value with bit 0x10 set is a folder and every value without it is not; 0xFFFFFFEF sets
  // every bit except that one.
  const Case cases[] = {{0x10, true},  {0x12, true},  {0x11, true},       {0x30, true},
                        {0x16, true},  {0x20, false}, {0x01, false},      {0x00, false},
                        {0x80, false}, {0x2F, false}, {0xFFFFFFEF, false}};
  for (const Case& c : cases) {
    const std::string bytes = Archive({Folder("dir", c.attr), File("top.txt")});
    // A "dir" entry without the folder bit lists as a file in a file search and not at all in a
    // folder search.
    const MatchList files = c.folder ? MatchList{"top.txt"} : MatchList{"dir", "top.txt"};
    const MatchList folders = c.folder ? MatchList{"dir"} : MatchList{};
    EXPECT_EQ(List(bytes, false), files) << std::hex << c.attr;
    EXPECT_EQ(List(bytes, true), folders) << std::hex << c.attr;
  }
}

TEST(AceEntries, FolderSearchAddsImpliedFoldersOnce) {
  const std::string bytes =
      Archive({File("Docs\\Old\\a.txt"), Folder("Docs", 0x11), File("docs\\old\\b.txt"),
               File("x/y/c.txt"), Folder("empty", 0x30)});
  // Prefixes of file paths count as folders, once each ignoring ASCII case and in order of first
  // appearance: "docs\old" folds onto "Docs\Old", the stored "Docs" is already implied, and "x/y"
  // becomes "x\y".
  EXPECT_EQ(List(bytes, true), (MatchList{"Docs", "Docs\\Old", "x", "x\\y", "empty"}));
  // "OLD" matches only the last component "Old", ignoring case.
  EXPECT_EQ(List(bytes, true, "OLD"), MatchList{"Docs\\Old"});
  EXPECT_EQ(List(bytes, false), (MatchList{"Docs\\Old\\a.txt", "docs\\old\\b.txt", "x\\y\\c.txt"}));
}

TEST(AceEntries, MatchesTheLastComponentAndKeepsRepeats) {
  const std::string bytes = Archive(
      {File("src\\Main.CPP"), File("main.cpp.bak"), File("src\\Main.CPP"), File("lib\\util.cpp")});
  // "*.cpp" matches "Main.CPP" ignoring case but not "main.cpp.bak", and the duplicate record is
  // listed twice.
  EXPECT_EQ(List(bytes, false, "*.cpp"),
            (MatchList{"src\\Main.CPP", "src\\Main.CPP", "lib\\util.cpp"}));
  // The directory name "src" is never the last component of a file path, so nothing matches.
  EXPECT_EQ(List(bytes, false, "src"), MatchList{});
}

TEST(AceEntries, NamesDecodedToUtf8) {
  struct Case {
    const char* name;
    std::string stored;
    std::string listed;
  };
  // The first two names are in legacy double-byte encodings; in the second, each character's trail
  // byte is 0x5C, and it must stay part of the character and not split the path.
  const Case cases[] = {
      {"GBK", "\xB1\xA8\xB8\xE6\\\xCE\xC4\xBC\xFE.txt", "报告\\文件.txt"},
      {"Shift_JIS trail byte 0x5C is no separator", "\x95\x5C\\\x95\x5C.txt", "表\\表.txt"},
      {"UTF-8 kept", "报告\\文件.txt", "报告\\文件.txt"},
      {"zero byte ends the name", std::string("cut.txt\0junk", 12), "cut.txt"},
      {"slashes become backslashes", "a/b/c.txt", "a\\b\\c.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(Archive({File(c.stored)})), MatchList{c.listed}) << c.name;
  }
  // A name that is empty, or only a zero byte, gives no entry; the walk goes on.
  EXPECT_EQ(List(Archive({File(""), File(std::string(1, '\0')), File("next.txt")})),
            MatchList{"next.txt"});
}

// Comments, NT security data and further bytes all lie within HEAD_SIZE.
TEST(AceEntries, BytesBehindTheNameArePassedOver) {
  FileSpec commented;
  commented.name = "commented.txt";
  commented.comment = "\x12\x34 a packed comment";
  FileSpec secured;
  secured.name = "secured.txt";
  secured.ntSecurity = std::string(40, '\x5A');
  secured.comment = "c";
  FileSpec padded;
  padded.name = "padded.txt";
  // The tail holds zero bytes and the magic; HEAD_SIZE must carry the walk past them, not a scan
  // for the mark.
  padded.tail = std::string("\0\0\0\0**ACE**", 11);
  FileSpec flagged;  // split, encrypted and solid entries are entries like any other
  flagged.name = "flagged.txt";
  flagged.flags = kAddSize | kContinuedNext | kPassword | kSolid;
  const std::string bytes =
      Archive({FileHeader(commented), FileHeader(secured), FileHeader(padded), FileHeader(flagged),
               File("last.txt")},
              {kSolid | kAdvert | kV20Format, 20, std::string(kUnregistered), "", ""});
  EXPECT_EQ(List(bytes),
            (MatchList{"commented.txt", "secured.txt", "padded.txt", "flagged.txt", "last.txt"}));
}

TEST(AceEntries, OtherHeadersArePassedOver) {
  // Type 7 with kAddSize carries a 32-bit data size of 5, so the five bytes "FAKE!" must be
  // skipped by that size before the next header.
  const std::string unknownWithData = Header(7, kAddSize, Bytes().U32(5).Str()) + "FAKE!";
  const std::string unknownPlain = Header(9, 0, "whatever");
  // A header of another type laid out like a file header is still no entry.
  FileSpec posing;
  posing.name = "posing.txt";
  // The body is a real file header's body rebuilt under type 6, so only HEAD_TYPE separates it
  // from an entry.
  const std::string posingAsFile = Header(6, kAddSize, FileHeader(posing).substr(7));
  // The first recovery record wraps a whole archive; "ghost.txt" inside it must not be listed.
  const std::string bytes =
      Archive({File("a.txt"), RecoveryRecord(false, Archive({File("ghost.txt")})), File("b.txt"),
               unknownWithData, unknownPlain, posingAsFile,
               RecoveryRecord(true, std::string(100, '\x01')), File("c.txt")});
  EXPECT_EQ(List(bytes), (MatchList{"a.txt", "b.txt", "c.txt"}));
}

TEST(AceEntries, SixtyFourBitSizes) {
  FileSpec big;
  big.name = "big.bin";
  // The wide flag writes 64-bit sizes.
  big.wide = true;
  big.data = "0123456789";
  const std::string bytes = Archive({FileHeader(big), File("after.txt")});
  EXPECT_EQ(List(bytes), (MatchList{"big.bin", "after.txt"}));

  // Only the low half of this PACK_SIZE would land on the next header.
  FileSpec huge = big;
  // The low 32 bits equal the 10 data bytes, so reading only them would land on "after.txt"; the
  // full size runs past the end, so the walk stops after "big.bin".
  huge.packSize = (std::uint64_t{1} << 32) + big.data.size();
  EXPECT_EQ(List(Archive({FileHeader(huge), File("after.txt")})), MatchList{"big.bin"});
}

TEST(AceDamage, TruncatedArchiveListsTheEntriesBeforeTheCut) {
  const std::string one = File("one.txt");
  const std::string two = File("two.txt", std::string(50, 'z'));
  const std::string three = File("three.txt");
  const std::string full = Archive({one, two, three});
  // The length of the default main header is the base for every cut length below.
  const std::size_t mainSize = MainHeader({}).size();
  struct Case {
    const char* name;
    std::size_t length;
    MatchList expected;
  };
  // A header that is whole lists its entry even if its data is cut, so one byte short of the first
  // entry's end still lists "one.txt"; a header that is cut lists nothing.
  const Case cases[] = {
      {"inside the main header", mainSize - 1, {}},
      {"right after the main header", mainSize, {}},
      {"inside the first header", mainSize + 10, {}},
      {"inside the first entry's data", mainSize + one.size() - 1, {"one.txt"}},
      {"inside the second entry's data",
       mainSize + one.size() + two.size() - 20,
       {"one.txt", "two.txt"}},
      {"two bytes into the third header",
       mainSize + one.size() + two.size() + 2,
       {"one.txt", "two.txt"}},
      {"whole", full.size(), {"one.txt", "two.txt", "three.txt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(full.substr(0, c.length)), c.expected) << c.name;
  }
}

TEST(AceDamage, EveryCutListsAPrefixOfTheEntries) {
  const std::string full =
      Archive({File("a.txt"), Folder("d"), RecoveryRecord(false, "rr"), File("d\\b.txt")});
  const MatchList all = {"a.txt", "d\\b.txt"};
  // Every length from 0 to the full size must list a prefix of the two files; the folder and the
  // recovery record never list in a file search.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    const MatchList got = List(full.substr(0, length));
    ASSERT_LE(got.size(), all.size()) << length;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << length;
  }
}

TEST(AceDamage, SizesPointingOutsideTheFile) {
  // HEAD_SIZE beyond the end: that header is not read at all.
  std::string headSizeOut = Archive({File("a.txt"), File("b.txt")});
  // Two bytes past the start of b's header is its HEAD_SIZE, after the two-byte checksum; 0xFFFF
  // reaches past the end of the file.
  headSizeOut.replace(headSizeOut.size() - File("b.txt").size() + 2, 2, "\xFF\xFF");
  EXPECT_EQ(List(headSizeOut), MatchList{"a.txt"});

  // PACK_SIZE beyond the end: the header itself is whole, so its entry counts; the walk ends.
  FileSpec packOut;
  packOut.name = "b.txt";
  packOut.packSize = 0xFFFFFFF0U;
  EXPECT_EQ(List(Archive({File("a.txt"), FileHeader(packOut), File("c.txt")})),
            (MatchList{"a.txt", "b.txt"}));
  packOut.wide = true;
  // The largest 64-bit size must not wrap around to an offset inside the file.
  packOut.packSize = ~std::uint64_t{0};
  EXPECT_EQ(List(Archive({FileHeader(packOut), File("c.txt")})), MatchList{"b.txt"});

  // FNAME_SIZE beyond the header: no name to read, but HEAD_SIZE still leads on.
  FileSpec nameOut;
  nameOut.name = "long.txt";
  // A name size of 400 does not fit in the header, so that entry gives no name while HEAD_SIZE
  // still leads to "c.txt".
  nameOut.nameSize = 400;
  EXPECT_EQ(List(Archive({FileHeader(nameOut), File("c.txt")})), MatchList{"c.txt"});
}

// One wrong bit in a header used to drop that entry and every one after it silently; in the
// main header, the whole archive.
TEST(AceDamage, ChecksumMismatchIsReportedAndTheSoundEntriesListed) {
  const std::string whole = Archive({File("a.txt"), File("dir\\b.txt"), File("c.txt")});
  // These are the offsets of the second and third file headers, counted from the sizes of the
  // parts before them.
  const std::size_t second = MainHeader({}).size() + File("a.txt").size();
  const std::size_t third = second + File("dir\\b.txt").size();
  const auto flipped = [&whole](std::size_t at, int mask) {
    std::string bytes = whole;
    bytes[at] = static_cast<char>(bytes[at] ^ mask);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    MatchList listed;
  };
  // Each case flips one bit and expects kDamaged. At second + 39, 'b' (0x62) ^ 0x08 = 'j'. At
  // third + 19, 0x10 sets the folder bit, so "c.txt" drops from the file search. At second + 10,
  // the data size runs past the end; at second + 2, HEAD_SIZE grows by 4 and misses the third
  // header.
  const Case cases[] = {
      {"a file header's checksum", flipped(second, 0x01), {"a.txt", "dir\\b.txt", "c.txt"}},
      {"a bit of a name", flipped(second + 39, 0x08), {"a.txt", "dir\\j.txt", "c.txt"}},
      {"the last header's attributes", flipped(third + 19, 0x10), {"a.txt", "dir\\b.txt"}},
      {"a data size now past the end", flipped(second + 10, 0x40), {"a.txt", "dir\\b.txt"}},
      {"the main header's checksum", flipped(0, 0x80), {"a.txt", "dir\\b.txt", "c.txt"}},
      {"the main header's time", flipped(20, 0x01), {"a.txt", "dir\\b.txt", "c.txt"}},
      {"a header size now inside the data", flipped(second + 2, 0x04), {"a.txt", "dir\\b.txt"}},
  };
  for (const Case& c : cases) {
    const ReadOutcome outcome = Read(c.bytes);
    EXPECT_EQ(outcome.matches, c.listed) << c.name;
    EXPECT_EQ(outcome.problem, FailureKind::kDamaged) << c.name;
  }
  // The intact archive must report no problem, so kDamaged above comes from the flips alone.
  EXPECT_EQ(Read(whole).problem, FailureKind::kNone);
  // With the folder bit set, "c.txt" lists in the folder search after the implied "dir".
  EXPECT_EQ(Read(flipped(third + 19, 0x10), true).matches, (MatchList{"dir", "c.txt"}));
}

TEST(AceDamage, TinyHeadSizesStillMoveForward) {
  // A HEAD_SIZE too small to hold HEAD_TYPE and HEAD_FLAGS ends the walk.
  for (const std::size_t headSize : {0U, 1U, 2U}) {
    Bytes bad;
    // Each header has checksum 0 and a HEAD_SIZE of 0, 1 or 2, followed by that many zero bytes.
    bad.U16(0).U16(headSize).Zeros(headSize);
    EXPECT_EQ(List(Archive({File("a.txt"), bad.Str(), File("b.txt")})), MatchList{"a.txt"});
  }
}

TEST(AceDamage, FlippedBytesNeverCrash) {
  const std::string full = Archive({File("a.txt"), Folder("d", 0x11), RecoveryRecord(true, "rr"),
                                    File("d\\b.txt", std::string(30, 'q'))},
                                   {kAdvert | kComment, 20, "*AV*", "cc", ""});
  // Every byte takes five values in turn. Besides not crashing, at most three names may list: the
  // two files and "d" if its folder bit is lost.
  for (std::size_t i = 0; i < full.size(); ++i) {
    for (const int value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string bytes = full;
      bytes[i] = static_cast<char>(value);
      const MatchList got = List(bytes);
      EXPECT_LE(got.size(), 3U) << i;
    }
  }
}

TEST(AceWalk, AbortEndsTheWalkWithTheListSoFar) {
  TempDir dir;
  const std::string path =
      dir.Write("a.ace", Archive({File("1.txt"), File("2.txt"), File("3.txt"), File("4.txt")}));
  Failure error;
  // The file is opened directly so the hooks can be passed to ListAceMatches.
  const ArchiveFile file = ArchiveFile::Open(path, &error);
  ASSERT_TRUE(file.IsOpen()) << error;
  const NameGlobMatcher everything("*");
  const MatchList all = {"1.txt", "2.txt", "3.txt", "4.txt"};
  for (const int pumps : {0, 1, 2, 4}) {
    test::AbortAfterPumps hooks(pumps);
    const MatchList got = ListAceMatches(file, everything, false, hooks).matches;
    // The expected list is exactly the first n names, so each listed entry costs one pump and the
    // walk returns what it has when the hooks abort.
    EXPECT_EQ(got, MatchList(all.begin(), all.begin() + pumps)) << pumps;
  }
}

TEST(AceWalk, ManyEntriesInArchiveOrder) {
  std::vector<std::string> parts;
  MatchList expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "f\\" + std::to_string(i) + ".dat";
    // Data lengths from 0 to 96 bytes put each of the 3000 headers at a different offset, and the
    // order must follow the archive.
    parts.push_back(File(name, std::string(static_cast<std::size_t>(i % 97), 'd')));
    expected.push_back(name);
  }
  EXPECT_EQ(List(Archive(parts)), expected);
}

}  // namespace
}  // namespace orvalen
