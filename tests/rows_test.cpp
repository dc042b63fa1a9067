#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "search/rows.h"

namespace orvalen {
namespace {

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
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatFileTime, UtcWithTwoBlanks) {
  EXPECT_EQ(FormatFileTime(1027026300), "2002-07-18  21:05:00");
  EXPECT_EQ(FormatFileTime(0), "1970-01-01  00:00:00");
  EXPECT_EQ(FormatFileTime(-1), "1969-12-31  23:59:59");
  EXPECT_EQ(FormatFileTime(951782400), "2000-02-29  00:00:00");
}

TEST(CompareTexts, SizesNumericallyTimesByDigits) {
  EXPECT_EQ(CompareSizeTexts("1023 KB", "1 MB"), -1);
  EXPECT_EQ(CompareSizeTexts("1.5 MB", "1536 KB"), 0);
  EXPECT_EQ(CompareSizeTexts("2 KB", "10 KB"), -1);
  EXPECT_EQ(CompareSizeTexts("2047 MB", "2 GB"), -1);
  EXPECT_EQ(CompareSizeTexts("3 GB", "2047 MB"), 1);
  EXPECT_EQ(CompareTimeTexts("2002-07-18  09:05:00", "2002-07-18  10:00:00"), -1);
  EXPECT_EQ(CompareTimeTexts("2002-07-18  10:00:00", "2002-07-18  10:00:00"), 0);
  EXPECT_EQ(CompareTimeTexts("2010-01-01  00:00:00", "2002-12-31  23:59:59"), 1);
}

TEST(RowTexts, NameFolderAndIconKey) {
  EXPECT_EQ(RowName("docs\\a.txt"), "a.txt");
  EXPECT_EQ(RowPathInArchive("docs\\a.txt"), "\\docs\\");
  EXPECT_EQ(RowPathInArchive("a.txt"), "\\");
  EXPECT_EQ(TypeIconKey("docs\\a.TXT", false), ".TXT");
  EXPECT_EQ(TypeIconKey("docs.d\\makefile", false), "");
  EXPECT_EQ(TypeIconKey("docs\\sub.d", true), ".");
}

TEST(CompletionSummary, ExactText) {
  EXPECT_EQ(CompletionSummary(12, "ZIP", 3, 0), "已完成! 已搜索过12个 ZIP 压缩文档；共找到3个结果");
  EXPECT_EQ(CompletionSummary(5, "CAB", 0, 2),
            "已完成! 已搜索过5个 CAB 压缩文档；共找到0个结果（2个无法读取）");
}

}  // namespace
}  // namespace orvalen
