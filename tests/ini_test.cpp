/*
 * Tests the settings-file layer: IniFile parsing, lookup and editing, ParseIniInteger, and
 * WriteFileAtomically. An IniFile is made with Parse, read with Get, changed with Set and turned
 * back into bytes with Text. The tests check that Text gives back every untouched byte, that Set
 * rewrites values in place and appends new keys and sections, and that the result agrees with a
 * plain line-by-line reference implementation. One test bounds memory in a child process that runs
 * under a data limit. The file-writing tests use temporary folders to check file modes, symbolic
 * links, read-only files and leftover temporaries.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/ini_file.h"
#include "tests/support/reference_ini.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

TEST(IniFile, ReadsKeysOfTheirSectionOnly) {
  // The text mixes CRLF and LF endings and includes a comment line, padding around a key and its
  // value, quoted and unquoted values and a line with no '=', so each lookup below checks one of
  // these rules.
  const IniFile ini = IniFile::Parse(
      "; a user's note\n[Other]\nGridLines=7\n[orvalen]\r\n  gridlines = 1  "
      "\r\nLastDir0=\"/data\"\n"
      "LastDir1=/a=b\nnot a key\n[Orvalen]\nGridLines=5\n");
  EXPECT_EQ(ini.Get("Orvalen", "GridLines"), "1");  // names ignore case; the first section counts
  // Double quotes around a value are removed.
  EXPECT_EQ(ini.Get("Orvalen", "LastDir0"), "/data");
  // Only the first '=' splits key from value, so /a=b is read back whole.
  EXPECT_EQ(ini.Get("Orvalen", "LastDir1"), "/a=b");
  EXPECT_EQ(ini.Get("Orvalen", "Missing"), std::nullopt);
  // A section that is absent gives nothing, even though the key exists in other sections.
  EXPECT_EQ(ini.Get("Nowhere", "GridLines"), std::nullopt);
}

TEST(IniFile, SetUpdatesInPlaceAndKeepsEveryOtherLine) {
  IniFile ini = IniFile::Parse(
      "; keep me\r\n[User]\r\nmine=1\r\n[Orvalen]\r\nGridLines=0\r\n\r\n[Tail]\r\nx=y\r\n");
  // GridLines=0 is rewritten on its own line and keeps its CRLF ending.
  ini.Set("Orvalen", "GridLines", "1");
  // A new key goes right after the section's last key, before the blank line ahead of [Tail], and
  // takes the file's CRLF ending.
  ini.Set("Orvalen", "FileType", "2");
  // An unknown section is appended at the very end, after [Tail]'s x=y.
  ini.Set("Extra", "k", "v");
  EXPECT_EQ(ini.Text(),
            "; keep me\r\n[User]\r\nmine=1\r\n[Orvalen]\r\nGridLines=1\r\nFileType=2\r\n\r\n"
            "[Tail]\r\nx=y\r\n[Extra]\r\nk=v\r\n");
  // With no line to copy an ending from, new lines end in LF, and an empty value still writes
  // 'key='.
  IniFile fresh = IniFile::Parse("");
  fresh.Set("Orvalen", "LastFile0", "readme*");
  fresh.Set("Orvalen", "LastFile1", "");
  EXPECT_EQ(fresh.Text(), "[Orvalen]\nLastFile0=readme*\nLastFile1=\n");
  // The last line has no ending, so one is added before the new key is appended.
  IniFile noFinalEnd = IniFile::Parse("[Orvalen]\nA=1");
  noFinalEnd.Set("Orvalen", "B", "2");
  EXPECT_EQ(noFinalEnd.Text(), "[Orvalen]\nA=1\nB=2\n");
}

TEST(IniFile, LineBreakInAValueCannotAddAKey) {
  IniFile ini = IniFile::Parse("[Orvalen]\nLastDir0=/old\n");
  // The value is cut at its first line break before it is stored, so the text after the break
  // never becomes a line of its own.
  ini.Set("Orvalen", "LastDir0", "/tmp/odd\nGridLines=1");
  // CRLF is cut the same way, so no [Evil] section is made.
  ini.Set("Orvalen", "LastDir1", "/tmp/other\r\n[Evil]");
  EXPECT_EQ(ini.Text(), "[Orvalen]\nLastDir0=/tmp/odd\nLastDir1=/tmp/other\n");
  // The text after the break was dropped, not stored as a key.
  EXPECT_EQ(ini.Get("Orvalen", "GridLines"), std::nullopt);
}

TEST(IniFile, LongValuesAreCutAndGarbageParses) {
  // Values are limited to 1023 bytes, so 1100 'x' characters read back as 1023.
  const std::string longText(1100, 'x');
  const IniFile ini = IniFile::Parse("[Orvalen]\nLastFile0=" + longText +
                                     "\nLastFile1=" + std::string(1022, 'a') + "报\n");
  EXPECT_EQ(ini.Get("Orvalen", "LastFile0"), std::string(1023, 'x'));
  EXPECT_EQ(ini.Get("Orvalen", "LastFile1"), std::string(1022, 'a'));  // no half character
  std::string garbage;
  // Five thousand bytes from a fixed formula, so every run sees the same input; they include line
  // breaks and bytes that are not valid text.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const IniFile junk = IniFile::Parse(garbage);
  // Whatever Parse makes of the junk, writing it out and parsing that again must give the same
  // text.
  EXPECT_EQ(IniFile::Parse(junk.Text()).Text(), junk.Text());
  // A ten-million-byte line with no final line break still gives a value cut to 1023 bytes.
  const IniFile hugeLine = IniFile::Parse("[Orvalen]\nLastDir0=" + std::string(10'000'000, 'z'));
  EXPECT_EQ(hugeLine.Get("Orvalen", "LastDir0")->size(), 1023U);
}

// Found by the settings fuzz target: a file whose last line ends in a carriage return with no
// line feed after it lost that byte when written out again.
TEST(IniFile, CarriageReturnEndingTheLastLineIsKept) {
  // Each text ends in a lone CR, either alone or after other lines; Parse followed by Text must
  // return the same bytes.
  for (const std::string text : {"[Orvalen]\nA=1\r", "\r", "A=1\r\n\r", "\r\r\n"}) {
    EXPECT_EQ(IniFile::Parse(text).Text(), text);
  }
}

TEST(ParseIniInteger, DecimalAndHexFormsElseNothing) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"  12", 12},
      {"-1", -1},
      {"+7", 7},
      {"$1", 1},
      {"0x2", 2},
      {"0X1f", 31},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"yes", std::nullopt},
      {"1a", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {"--1", std::nullopt},
  };
  // The table's rules: leading blanks are allowed and trailing ones are not; '$', '0x' and '0X'
  // start a hexadecimal number; hexadecimal up to 32 bits wraps into int32, so $FFFFFFFF gives -1,
  // while a decimal number must fit the signed range; any other character, a bare prefix or a
  // doubled sign gives nothing.
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(IniFile, ByteOrderMarkIsReadPastAndKept) {
  const std::string bom = "\xEF\xBB\xBF";
  // The mark before the first header does not hide that header, so lookups work as if the text
  // began at '['.
  IniFile ini = IniFile::Parse(bom + "[Orvalen]\r\nGridLines=1\r\nLastDir0=/data\r\n");
  EXPECT_EQ(ini.Get("Orvalen", "GridLines"), "1");
  EXPECT_EQ(ini.Get("Orvalen", "LastDir0"), "/data");
  ini.Set("Orvalen", "GridLines", "0");
  ini.Set("Orvalen", "StatusBar", "1");
  // Text keeps the mark at the front, and the appended StatusBar line takes the file's CRLF
  // ending.
  EXPECT_EQ(ini.Text(), bom + "[Orvalen]\r\nGridLines=0\r\nLastDir0=/data\r\nStatusBar=1\r\n");
  // A file that holds only the mark is written back unchanged.
  EXPECT_EQ(IniFile::Parse(bom).Text(), bom);
  IniFile onlyMark = IniFile::Parse(bom);
  onlyMark.Set("Orvalen", "A", "1");
  // With no line to copy an ending from, the new section uses LF and follows the mark.
  EXPECT_EQ(onlyMark.Text(), bom + "[Orvalen]\nA=1\n");
}

// Random files of the lines a settings file meets, and random reads and writes, against the
// plain line-by-line definition.
TEST(IniFile, AgreesWithThePlainDefinition) {
  // Each piece is one line that tests one rule: case and spacing in headers, an unclosed bracket,
  // empty names, quoting, padding, blank and junk lines, UTF-8 values and a lone CR.
  const std::vector<std::string> pieces = {"[Orvalen]",
                                           "[orvalen]",
                                           " [ Orvalen ] ",
                                           "[Other]",
                                           "[Orvalen",
                                           "GridLines=1",
                                           "gridlines = 2 ",
                                           "LastDir0=\"/q\"",
                                           "LastDir0='x'",
                                           "; note",
                                           "junk",
                                           "",
                                           "  ",
                                           "\t",
                                           "A=",
                                           "=empty",
                                           "LastFile1=a=b",
                                           "[]",
                                           "FileType=$1",
                                           "x=报告",
                                           "\r"};
  const std::vector<std::string> keys = {"GridLines", "LastDir0", "LastFile1", "A", "New"};
  const std::vector<std::string> sections = {"Orvalen", "Other", "Fresh"};
  std::uint32_t seed = 20261213;
  // A linear congruential step with a fixed seed, so a failing round repeats exactly; the low 8
  // bits are shifted out before the modulo.
  const auto next = [&seed](std::size_t below) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<std::size_t>((seed >> 8) % below);
  };
  for (int round = 0; round < 3000; ++round) {
    // One round in eight starts with the byte order mark.
    std::string text = next(8) == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t lines = next(12);
    for (std::size_t i = 0; i < lines; ++i) {
      text += pieces[next(pieces.size())];
      // Every line but the last ends in CRLF or LF; the last line gets an ending only half the
      // time, so texts with no final break also occur.
      if (i + 1 < lines || next(2) == 0) text += next(3) == 0 ? "\r\n" : "\n";
    }
    IniFile ini = IniFile::Parse(text);
    test::ReferenceIni reference(text);
    // Before any change, both must reproduce the input text in the same way.
    ASSERT_EQ(ini.Text(), reference.Text()) << text;
    // Six random steps mix Get and Set calls over sections that are present, absent or new and
    // keys that exist or are new; after each Set the whole text must still agree.
    for (int step = 0; step < 6; ++step) {
      const std::string& section = sections[next(sections.size())];
      const std::string& key = keys[next(keys.size())];
      if (next(2) == 0) {
        ASSERT_EQ(ini.Get(section, key), reference.Get(section, key)) << text;
      } else {
        const std::string value = "v" + std::to_string(next(100));
        ini.Set(section, key, value);
        reference.Set(section, key, value);
        ASSERT_EQ(ini.Text(), reference.Text()) << text;
      }
    }
  }
}

// The data size of this process as the kernel counts it against RLIMIT_DATA.
std::size_t DataSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmData is given in kibibytes, so the value is shifted left by 10 to get bytes; substr(7)
    // drops the 'VmData:' label, and stoull skips the spaces and stops at ' kB'. If no line
    // matches, the function returns 0.
    if (line.starts_with("VmData:")) return std::stoull(line.substr(7)) << 10;
  }
  return 0;
}

// 16 MiB of empty lines took 1.3 GB and seconds to read, and as long again to write: the
// file's lines are no longer kept one by one.
TEST(IniFile, MillionsOfEmptyLinesCostTheirBytesOnly) {
  // 16 MiB of line feeds sit between the [Orvalen] header and the next section.
  constexpr std::size_t kEmpty = 16U << 20;
  const int status = test::RunInChild([] {
    const std::string text = "\n[Orvalen]\n" + std::string(kEmpty, '\n') + "[Other]\nx=1\n";
    // The text itself, its copy inside and the text written out, and some room.
    const rlimit limit{DataSize() + 4 * text.size() + (std::size_t{16} << 20), RLIM_INFINITY};
    // A failed setrlimit is reported as 3, apart from any memory result.
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) return 3;
    IniFile ini = IniFile::Parse(text);
    std::string expected = "\n[Orvalen]\n";
    for (int i = 0; i < 10; ++i) {
      for (const char* prefix : {"LastFile", "LastDir"}) {
        const std::string key = prefix + std::to_string(i);
        // None of these keys exists yet, so any value found here is a wrong answer.
        if (ini.Get("Orvalen", key)) return 4;
        // The twenty new keys go right after the header and before the blank lines, in the same
        // order that expected is built.
        ini.Set("Orvalen", key, "value");
        expected += key + "=value\n";
      }
    }
    expected += std::string(kEmpty, '\n') + "[Other]\nx=1\n";
    // The result is 0 only if the text matches, with the keys placed after the header and every
    // blank line kept, and the later section is still found.
    return ini.Text() == expected && ini.Get("Other", "x") == "1" ? 0 : 5;
  });
  EXPECT_EQ(status, 0) << "-1: more memory than the limit, 4 or 5: wrong answers";
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.Write("Orvalen.ini", "old contents\n");
  ::chmod(path.c_str(), 0600);
  WriteResult result = WriteFileAtomically(path, "[Orvalen]\nGridLines=1\n");
  // If the write fails, the error code is printed as text.
  ASSERT_EQ(result.kind, WriteResult::kWritten) << std::strerror(result.error);
  EXPECT_EQ(test::ReadFile(path), "[Orvalen]\nGridLines=1\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600U);  // the user's rights stay

  // The folder does not exist, so no temporary can be made, and the result is kFailed with ENOENT.
  const std::string inMissingFolder = dir.Path() + "/missing/Orvalen.ini";
  result = WriteFileAtomically(inMissingFolder, "x");
  EXPECT_EQ(result.kind, WriteResult::kFailed);
  EXPECT_EQ(result.error, ENOENT);
  ::chmod(path.c_str(), 0644);
  ::chmod(dir.Path().c_str(), 0555);
  // With the folder read-only, a user without root rights cannot create the temporary beside the
  // file. The child returns 0 only if the write fails and the old contents are still there.
  const int status = test::RunUnprivileged([&] {
    return WriteFileAtomically(path, "new").kind == WriteResult::kWritten
               ? 1
               : (test::ReadFile(path).starts_with("[Orvalen]") ? 0 : 2);
  });
  ::chmod(dir.Path().c_str(), 0755);
  // The folder's rights are restored before this possible early exit, so the temporary folder can
  // still be deleted.
  if (status == test::kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "1: wrote into a read-only folder, 2: the old file was damaged";
}

TEST(WriteFileAtomically, SymbolicLinkIsWrittenThroughToItsFile) {
  test::TempDir dir;
  const std::string real = dir.Write("dotfiles/Orvalen.ini", "[Orvalen]\nGridLines=0\n");
  dir.MakeFolder("config");
  const std::string link = dir.Path() + "/config/Orvalen.ini";
  ASSERT_EQ(::symlink("../dotfiles/Orvalen.ini", link.c_str()), 0);  // relative, as users make
  const std::string second = dir.Path() + "/Orvalen.ini";
  ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);  // a link to a link
  // Writing through either link must replace the real file's contents and leave each link as a
  // link.
  for (const std::string& path : {link, second}) {
    const std::string text = "[Orvalen]\nGridLines=1\n; through " + path + "\n";
    ASSERT_EQ(WriteFileAtomically(path, text).kind, WriteResult::kWritten);
    struct stat st {};
    // lstat, not stat, so the link itself is examined.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << path << " was replaced by a file";
    EXPECT_EQ(test::ReadFile(real), text);
  }
  // A link to a file not made yet makes that file.
  const std::string dangling = dir.Path() + "/new.ini";
  // The target is relative to the link's folder, so the write creates dotfiles/made.ini.
  ASSERT_EQ(::symlink("dotfiles/made.ini", dangling.c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(dangling, "[Orvalen]\n").kind, WriteResult::kWritten);
  EXPECT_EQ(test::ReadFile(dir.Path() + "/dotfiles/made.ini"), "[Orvalen]\n");
  // A loop of links is an error, not a hang.
  const std::string loop = dir.Path() + "/loop.ini";
  // The link names itself, so resolving it ends with ELOOP.
  ASSERT_EQ(::symlink("loop.ini", loop.c_str()), 0);
  const WriteResult looped = WriteFileAtomically(loop, "x");
  EXPECT_EQ(looped.kind, WriteResult::kFailed);
  EXPECT_EQ(looped.error, ELOOP);
}

TEST(WriteFileAtomically, ReadOnlyFileIsLeftAlone) {
  test::TempDir dir;
  const std::string path = dir.Write("Orvalen.ini", "[Orvalen]\nGridLines=1\n");
  ::chmod(path.c_str(), 0444);
  // A file without write permission is reported as kReadOnly, and neither its contents nor its
  // mode change.
  EXPECT_EQ(WriteFileAtomically(path, "[Orvalen]\nGridLines=0\n").kind, WriteResult::kReadOnly);
  EXPECT_EQ(test::ReadFile(path), "[Orvalen]\nGridLines=1\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444U);
}

TEST(WriteFileAtomically, StaleTemporariesOfOursAreRemoved) {
  test::TempDir dir;
  const std::string path = dir.Write("Orvalen.ini", "[Orvalen]\n");
  // Left by writes that were killed before their rename, an hour ago.
  const std::string stale = dir.Write("Orvalen.ini.a1B2c3", "[Orvalen]\nhalf");
  // Six characters after the file name and a dot have the shape of a mkstemp suffix; both stale
  // files are aged below.
  const std::string stale2 = dir.Write("Orvalen.ini.ZZZZZZ", "");
  // Not ours to remove: another file's, a name mkstemp does not make, a link, one being
  // written right now, a folder.
  const std::string others[] = {
      dir.Write("Other.ini.a1B2c3", "x"),    dir.Write("Orvalen.ini.a1B2c", "x"),
      dir.Write("Orvalen.ini.a1B2c3d", "x"), dir.Write("Orvalen.ini.bak", "x"),
      dir.Write("Orvalen.ini.new-01", "x"),  dir.Path() + "/Orvalen.ini.link01",
      dir.Write("Orvalen.ini.fresh1", "x"),  dir.MakeFolder("Orvalen.ini.folder")};
  // others[5] links to a stale temporary and must survive even though its target is removed.
  ASSERT_EQ(::symlink(stale.c_str(), others[5].c_str()), 0);
  // An access time and a modification time one hour in the past; AT_SYMLINK_NOFOLLOW below ages
  // the link itself, not its target.
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  // others[3] and others[6] keep their current times, so only files that are both old and of the
  // right shape count as stale.
  for (const std::string& old :
       {stale, stale2, others[0], others[1], others[2], others[4], others[5], others[7]}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0) << old;
  }
  ASSERT_EQ(WriteFileAtomically(path, "[Orvalen]\nA=1\n").kind, WriteResult::kWritten);
  // Both stale temporaries are gone after the write.
  EXPECT_EQ(::access(stale.c_str(), F_OK), -1);
  EXPECT_EQ(::access(stale2.c_str(), F_OK), -1);
  for (const std::string& other : others) {
    struct stat st {};
    EXPECT_EQ(::lstat(other.c_str(), &st), 0) << other << " was removed";
  }
  EXPECT_EQ(test::ReadFile(path), "[Orvalen]\nA=1\n");
  // Nothing else is left beside the file: the write's own temporary was renamed.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    left.push_back(entry.path().filename().string());
  }
  // The eight others plus the file itself remain; the write's own temporary and the two stale ones
  // are gone.
  EXPECT_EQ(left.size(), std::size(others) + 1);
}

}  // namespace
}  // namespace orvalen
