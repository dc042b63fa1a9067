#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"
#include "ui/IniFile.h"

namespace orvalen {
namespace {

TEST(IniFile, ReadsKeysOfTheirSectionOnly) {
  const IniFile ini = IniFile::Parse(
      "; a user's note\n[Other]\nGridLines=7\n[orvalen]\r\n  gridlines = 1  "
      "\r\nLastDir0=\"/data\"\n"
      "LastDir1=/a=b\nnot a key\n[Orvalen]\nGridLines=5\n");
  EXPECT_EQ(ini.Get("Orvalen", "GridLines"), "1");  // names ignore case; the first section counts
  EXPECT_EQ(ini.Get("Orvalen", "LastDir0"), "/data");
  EXPECT_EQ(ini.Get("Orvalen", "LastDir1"), "/a=b");
  EXPECT_EQ(ini.Get("Orvalen", "Missing"), std::nullopt);
  EXPECT_EQ(ini.Get("Nowhere", "GridLines"), std::nullopt);
}

TEST(IniFile, SetUpdatesInPlaceAndKeepsEveryOtherLine) {
  IniFile ini = IniFile::Parse(
      "; keep me\r\n[User]\r\nmine=1\r\n[Orvalen]\r\nGridLines=0\r\n\r\n[Tail]\r\nx=y\r\n");
  ini.Set("Orvalen", "GridLines", "1");
  ini.Set("Orvalen", "FileType", "2");
  ini.Set("Extra", "k", "v");
  EXPECT_EQ(ini.Text(),
            "; keep me\r\n[User]\r\nmine=1\r\n[Orvalen]\r\nGridLines=1\r\nFileType=2\r\n\r\n"
            "[Tail]\r\nx=y\r\n[Extra]\r\nk=v\r\n");
  IniFile fresh = IniFile::Parse("");
  fresh.Set("Orvalen", "LastFile0", "readme*");
  fresh.Set("Orvalen", "LastFile1", "");
  EXPECT_EQ(fresh.Text(), "[Orvalen]\nLastFile0=readme*\nLastFile1=\n");
  IniFile noFinalEnd = IniFile::Parse("[Orvalen]\nA=1");
  noFinalEnd.Set("Orvalen", "B", "2");
  EXPECT_EQ(noFinalEnd.Text(), "[Orvalen]\nA=1\nB=2\n");
}

TEST(IniFile, LineBreakInAValueCannotAddAKey) {
  IniFile ini = IniFile::Parse("[Orvalen]\nLastDir0=/old\n");
  ini.Set("Orvalen", "LastDir0", "/tmp/odd\nGridLines=1");
  ini.Set("Orvalen", "LastDir1", "/tmp/other\r\n[Evil]");
  EXPECT_EQ(ini.Text(), "[Orvalen]\nLastDir0=/tmp/odd\nLastDir1=/tmp/other\n");
  EXPECT_EQ(ini.Get("Orvalen", "GridLines"), std::nullopt);
}

TEST(IniFile, LongValuesAreCutAndGarbageParses) {
  const std::string longText(1100, 'x');
  const IniFile ini = IniFile::Parse("[Orvalen]\nLastFile0=" + longText +
                                     "\nLastFile1=" + std::string(1022, 'a') + "报\n");
  EXPECT_EQ(ini.Get("Orvalen", "LastFile0"), std::string(1023, 'x'));
  EXPECT_EQ(ini.Get("Orvalen", "LastFile1"), std::string(1022, 'a'));  // no half character
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  const IniFile junk = IniFile::Parse(garbage);
  EXPECT_EQ(IniFile::Parse(junk.Text()).Text(), junk.Text());
  const IniFile hugeLine = IniFile::Parse("[Orvalen]\nLastDir0=" + std::string(10'000'000, 'z'));
  EXPECT_EQ(hugeLine.Get("Orvalen", "LastDir0")->size(), 1023U);
}

// Found by the settings fuzz target: a file whose last line ends in a carriage return with no
// line feed after it lost that byte when written out again.
TEST(IniFile, CarriageReturnEndingTheLastLineIsKept) {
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
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
  test::TempDir dir;
  const std::string path = dir.Write("Orvalen.ini", "old contents\n");
  ::chmod(path.c_str(), 0600);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "[Orvalen]\nGridLines=1\n", &error)) << error;
  EXPECT_EQ(test::ReadFile(path), "[Orvalen]\nGridLines=1\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600U);  // the user's rights stay

  const std::string inMissingFolder = dir.Path() + "/missing/Orvalen.ini";
  EXPECT_FALSE(WriteFileAtomically(inMissingFolder, "x", &error));
  EXPECT_EQ(error, "No such file or directory");
  ::chmod(path.c_str(), 0644);
  ::chmod(dir.Path().c_str(), 0555);
  const int status = test::RunUnprivileged([&] {
    std::string e;
    return WriteFileAtomically(path, "new", &e)
               ? 1
               : (test::ReadFile(path).starts_with("[Orvalen]") ? 0 : 2);
  });
  ::chmod(dir.Path().c_str(), 0755);
  if (status == test::kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "1: wrote into a read-only folder, 2: the old file was damaged";
}

}  // namespace
}  // namespace orvalen
