/*
 * Checks the row texts: file sizes are cut to KB, MB or GB and never rounded, times are shown in
 * UTC with two blanks between date and time, and size and time texts compare by value. The size
 * texts always use a "." decimal mark, even under a comma locale. Also checks how a row's name,
 * archive folder and icon key come from a backslashed path.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "search/rows.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

// 1023 bytes is 0.999 KB and shows "0.99 KB", not "1 KB". 2147483647 bytes stays "2047 MB", and GB
// begins at 2^31 bytes. Zero alone shows "0 KB", while 1 byte shows "0.00 KB".
TEST(FormatFileSize, CutNeverRounded) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 KB"},
      {1, "0.00 KB"},
      {11, "0.01 KB"},
      {512, "0.5 KB"},
      {1023, "0.99 KB"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {10752, "10.5 KB"},
      {102912, "100 KB"},
      {1048575, "1023 KB"},
      {1048576, "1 MB"},
      {1572864, "1.5 MB"},
      {1073741824, "1024 MB"},
      {2147483647, "2047 MB"},
      {2147483648ULL, "2 GB"},
      {5ULL << 40, "5120 GB"},
  };
  // Streaming the byte count names the failing case.
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
}

// Sizes of 10,000 GB and more used to lose digits to the four-character cut: 10 TiB showed as
// "1024 GB". Whole gigabytes keep every digit; only the fraction is cut.
TEST(FormatFileSize, TenThousandGigabytesAndMoreKeepEveryDigit) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {(9999ULL << 30) + (1ULL << 29), "9999 GB"},
      {10ULL << 40, "10240 GB"},
      {(10ULL << 40) + (1ULL << 29), "10240 GB"},
      {123456ULL << 30, "123456 GB"},
      {~0ULL, "17179869183 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
  // Comparing these by characters would put "9999" after "10240", so the values must be compared
  // as numbers.
  EXPECT_EQ(CompareSizeTexts("9999 GB", "10240 GB"), -1);
  EXPECT_EQ(CompareSizeTexts("17179869183 GB", "123456 GB"), 1);
}

// Under a locale whose decimal mark is a comma, the texts used to read "0,5 KB" and compare
// wrongly ("0,5 KB" read as 0). They always use ".", whatever the process locale.
TEST(RowTexts, SizeTextsIgnoreACommaDecimalLocale) {
  if (!test::HaveTool("localedef")) GTEST_SKIP() << "localedef is not installed";
  const test::TempDir locales;
  const std::string build =
      "localedef -i de_DE -f UTF-8 '" + locales.Path() + "/de_DE.UTF-8' >/dev/null 2>&1";
  // Status 1 means warnings only, with the locale written.
  if (const int status = test::RunCommand(build); status != 0 && status != 1) {
    GTEST_SKIP() << "no de_DE locale source (Debian package locales)";
  }
  const int result = test::RunInChild([&locales] {
    ::setenv("LOCPATH", locales.Path().c_str(), 1);
    // Codes 10 and 11 report setup failures, kept apart from the check codes 1 to 5 so the asserts
    // below can tell them from a real failure.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return 10;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    if (std::string(probe) != "0,5") return 11;  // the locale really uses a comma
    if (FormatFileSize(512) != "0.5 KB") return 1;
    if (FormatFileSize(1572864) != "1.5 MB") return 2;
    if (CompareSizeTexts("0.5 KB", "0.99 KB") != -1) return 3;
    if (CompareSizeTexts("1.5 MB", "1536 KB") != 0) return 4;
    // The key counts KB: 2.5 GB is 2.5 × 1024 × 1024 = 2621440.
    if (SizeTextKey("2.5 GB") != 2.5 * 1024 * 1024) return 5;
    return 0;
  });
  ASSERT_NE(result, 10) << "the de_DE locale just built could not be set";
  ASSERT_NE(result, 11) << "the de_DE locale does not use a decimal comma";
  EXPECT_EQ(result, 0) << "1-2: a size text, 3-5: a comparison";
}

TEST(FormatFileTime, UtcWithTwoBlanks) {
  EXPECT_EQ(FormatFileTime(1027026300), "2002-07-18  21:05:00");
  EXPECT_EQ(FormatFileTime(0), "1970-01-01  00:00:00");
  // One second before the epoch must give the previous day, not a wrapped or negative field.
  EXPECT_EQ(FormatFileTime(-1), "1969-12-31  23:59:59");
  EXPECT_EQ(FormatFileTime(951782400), "2000-02-29  00:00:00");
}

TEST(CompareTexts, SizesNumericallyTimesByDigits) {
  EXPECT_EQ(CompareSizeTexts("1023 KB", "1 MB"), -1);
  EXPECT_EQ(CompareSizeTexts("1.5 MB", "1536 KB"), 0);
  EXPECT_EQ(CompareSizeTexts("2 KB", "10 KB"), -1);
  // 2 GB is 2048 MB, so the unit must count, not just the leading number.
  EXPECT_EQ(CompareSizeTexts("2047 MB", "2 GB"), -1);
  EXPECT_EQ(CompareSizeTexts("3 GB", "2047 MB"), 1);
  // Fixed-width texts, so comparing digit by digit follows time order.
  EXPECT_EQ(CompareTimeTexts("2002-07-18  09:05:00", "2002-07-18  10:00:00"), -1);
  EXPECT_EQ(CompareTimeTexts("2002-07-18  10:00:00", "2002-07-18  10:00:00"), 0);
  EXPECT_EQ(CompareTimeTexts("2010-01-01  00:00:00", "2002-12-31  23:59:59"), 1);
}

TEST(RowTexts, NameFolderAndIconKey) {
  EXPECT_EQ(RowName("docs\\a.txt"), "a.txt");
  // The folder text starts and ends with a backslash, and the root is a single one.
  EXPECT_EQ(RowPathInArchive("docs\\a.txt"), "\\docs\\");
  EXPECT_EQ(RowPathInArchive("a.txt"), "\\");
  EXPECT_EQ(TypeIconKey("docs\\a.TXT", false), ".TXT");
  // A dot in a parent folder gives no key; only the last name is looked at.
  EXPECT_EQ(TypeIconKey("docs.d\\makefile", false), "");
  // A folder gets "." whatever its name ends with.
  EXPECT_EQ(TypeIconKey("docs\\sub.d", true), ".");
}

}  // namespace
}  // namespace orvalen
