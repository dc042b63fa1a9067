#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "readers/codepages.h"
#include "readers/names.h"
#include "tests/support/page_names.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

using Names = std::vector<std::string>;

// What auto detection makes of the names written in the page: the names read back in UTF-8.
Names DetectedReading(const Names& names, const char* page, const LegacyNameRule& rule,
                      std::string_view locale = "C.UTF-8") {
  std::vector<std::string> stored;
  for (const std::string& name : names) {
    stored.push_back(test::EncodedIn(name, page));
    EXPECT_FALSE(stored.back().empty()) << name << " in " << page;
  }
  const std::vector<std::string_view> views(stored.begin(), stored.end());
  const std::string chosen = DetectCodePage(views, rule, locale);
  Names read;
  for (const std::string& raw : stored) read.push_back(DecodeWithCodePage(raw, chosen));
  return read;
}

constexpr LegacyNameRule kDos{true, ""};
constexpr LegacyNameRule kZipDos{true, "CP437"};
constexpr LegacyNameRule kWindows{false, ""};

// Each page's names come out as written, with no locale to help, whatever the format's kind.
TEST(DetectCodePage, RealisticNamesInEachPageReadBackAsWritten) {
  for (const test::PageNames& p : test::NamesInEveryPage()) {
    for (const LegacyNameRule& rule : {kZipDos, kDos, kWindows}) {
      SCOPED_TRACE(std::string(p.page) + (rule.dos ? " DOS" : " Windows") +
                   std::string(rule.formatDefault));
      EXPECT_EQ(DetectedReading(p.names, p.page, rule), p.names);
    }
  }
}

// A name or two is not always enough for uchardet and the readings to tell the page, and then
// the user's locale decides: these come out wrong with no locale ("C") and right with theirs.
struct LocaleCase {
  const char* what;
  const char* page;
  LegacyNameRule rule;
  Names names;
  const char* locale;
};
const LocaleCase kTellableByLocale[] = {
    {"two kanji without kana", "CP932", kZipDos, {"資料.doc"}, "ja_JP.UTF-8"},
    {"a four-letter KOI8-R word, read as Greek", "KOI8-R", kWindows, {"тест.txt"}, "ru_RU.UTF-8"},
    {"a short Hebrew word, read as Greek", "CP1255", kWindows, {"שלום.txt"}, "he_IL.UTF-8"},
    {"Lithuanian ž and į, read as Turkish",
     "CP1257",
     kWindows,
     {"Ataskaita už gruodį.doc"},
     "lt_LT.UTF-8"},
};

TEST(DetectCodePage, ShortNamesThatNeedTheLocaleGetItRightWithIt) {
  for (const LocaleCase& c : kTellableByLocale) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(DetectedReading(c.names, c.page, c.rule, "C.UTF-8"), c.names);
    EXPECT_EQ(DetectedReading(c.names, c.page, c.rule, c.locale), c.names);
  }
}

// When no page reads the names as words: the locale's page, the format's own, GB18030 last.
TEST(DetectCodePage, UnsureFallsBackToLocaleThenFormatThenGb18030) {
  // CP437's letters in table order ("üéâäàåçêëèïîìÄÅÉ", a test archive's name) are no word in
  // any page: ZIP names CP437 for them; other formats name none.
  std::string table;
  for (int b = 0x81; b <= 0x90; ++b) table += static_cast<char>(b);
  const std::vector<std::string_view> names = {table};
  EXPECT_EQ(DetectCodePage(names, kZipDos, "C.UTF-8"), "CP437");
  EXPECT_EQ(DetectCodePage(names, kDos, "C.UTF-8"), "GB18030");
  EXPECT_EQ(DetectCodePage(names, kDos, "ru_RU.UTF-8"), "CP866");
  EXPECT_EQ(DetectCodePage(names, kZipDos, "ja_JP.UTF-8"), "CP437");  // CP932 can't read 0x81 0x82
  // Bytes that are letters of no page: a soft hyphen in the Windows and ISO pages, box drawing
  // in the DOS pages and KOI8-R.
  const std::vector<std::string_view> junk = {"\xAD\xB0.bin"};
  EXPECT_EQ(DetectCodePage(junk, kWindows, "C"), "GB18030");
}

TEST(PagesForLocale, LanguageAndCountryNameTheDosAndWindowsPages) {
  struct Row {
    const char* locale;
    const char* dos;
    const char* ansi;
  };
  const Row rows[] = {
      {"zh_CN.UTF-8", "GB18030", "GB18030"},
      {"zh_TW.UTF-8", "CP950", "CP950"},
      {"zh_HK", "CP950", "CP950"},
      {"ja_JP.eucJP", "CP932", "CP932"},
      {"ko_KR.UTF-8", "CP949", "CP949"},
      {"ru_RU.UTF-8", "CP866", "CP1251"},
      {"uk_UA", "CP866", "CP1251"},
      {"en_US.UTF-8", "CP437", "CP1252"},
      {"en_GB.UTF-8", "CP850", "CP1252"},
      {"de_DE@euro", "CP850", "CP1252"},
      {"pl_PL.UTF-8", "CP852", "CP1250"},
      {"el_GR.UTF-8", "CP737", "CP1253"},
      {"C.UTF-8", "", ""},
      {"POSIX", "", ""},
      {"C", "", ""},
      {"eno_XX", "", ""},
  };
  for (const Row& r : rows) {
    const LocalePages pages = PagesForLocale(r.locale);
    EXPECT_EQ(pages.dos, r.dos) << r.locale;
    EXPECT_EQ(pages.ansi, r.ansi) << r.locale;
  }
}

TEST(NameEncoding, ParseTakesAutoOrAPageIconvKnows) {
  const auto autoDetect = NameEncoding::Parse("AUTO", "ru_RU.UTF-8");
  ASSERT_TRUE(autoDetect.has_value());
  EXPECT_TRUE(autoDetect->IsAuto());
  EXPECT_EQ(autoDetect->Locale(), "ru_RU.UTF-8");
  const auto cp866 = NameEncoding::Parse("cp866", "C");
  ASSERT_TRUE(cp866.has_value());
  EXPECT_FALSE(cp866->IsAuto());
  EXPECT_EQ(cp866->Page(), "cp866");
  EXPECT_TRUE(cp866->KeepsAscii());
  EXPECT_FALSE(NameEncoding::Parse("no-such-page", "C").has_value());
  EXPECT_FALSE(NameEncoding::Parse("", "C").has_value());
  // A page that reads ASCII bytes as other characters reads ASCII names too.
  const auto utf16 = NameEncoding::Chosen("UTF-16LE");
  ASSERT_TRUE(utf16.has_value());
  EXPECT_FALSE(utf16->KeepsAscii());
}

}  // namespace
}  // namespace orvalen
