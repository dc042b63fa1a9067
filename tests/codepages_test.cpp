#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "readers/codepages.h"
#include "readers/names.h"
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

struct Case {
  const char* page;
  LegacyNameRule rule;
  Names names;
};

// Realistic names, a few per archive, in every page detection chooses among; each comes out
// as it was written, with no locale to help.
const Case kTellable[] = {
    {"CP437", kZipDos, {"Résumé final.doc", "Café menu.txt", "Señor García/Año nuevo.xls"}},
    {"CP850", kZipDos, {"Größenänderung.doc", "Ölfässer.txt", "Übersicht Prüfung.xls"}},
    {"CP852", kDos, {"Příliš žluťoučký kůň.txt", "Dokumenty/Faktura za październik.pdf"}},
    {"CP866", kDos, {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
    {"CP932", kDos, {"テスト.txt", "日本語のファイル名.txt", "表計算/売上報告.xls"}},
    {"GB18030", kDos, {"报告.txt", "新建文件夹/中文文件名.txt", "会议记录.doc"}},
    {"CP949", kDos, {"한국어 파일.txt", "보고서.hwp", "새 폴더/회의록.doc"}},
    {"CP950", kDos, {"繁體中文檔案.txt", "報告書.doc", "新增資料夾/會議記錄.doc"}},
    {"CP1250", kWindows, {"Příliš žluťoučký kůň.txt", "Zażółć gęślą jaźń.doc"}},
    {"CP1251", kWindows, {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
    {"CP1252", kWindows, {"Größenänderung.doc", "Café crème brûlée.txt", "Œuvres complètes.pdf"}},
    {"CP1253", kWindows, {"Αρχείο κειμένου.txt", "Έγγραφα/Αναφορά πωλήσεων.doc"}},
    {"CP1254", kWindows, {"Türkçe dosya adı.txt", "Belgeler/Güncel rapor ışık.doc"}},
    {"CP1255", kWindows, {"קובץ טקסט.txt", "מסמכים/דוח שנתי.doc"}},
    {"CP1256", kWindows, {"ملف نصي.txt", "المستندات/تقرير سنوي.doc"}},
    {"CP1257", kWindows, {"Ąžuolas ėjo per lauką.txt", "Dokumentai/Ataskaita už gruodį.doc"}},
    {"KOI8-R", kWindows, {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
    {"ISO-8859-1", kWindows, {"Größenänderung.doc", "Café crème brûlée.txt"}},
    {"ISO-8859-2", kWindows, {"Příliš žluťoučký kůň.txt", "Zażółć gęślą jaźń.doc"}},
    {"ISO-8859-5", kWindows, {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
    {"ISO-8859-7", kWindows, {"Αρχείο κειμένου.txt", "Έγγραφα/Αναφορά πωλήσεων.doc"}},
    {"ISO-8859-9", kWindows, {"Türkçe dosya adı.txt", "Belgeler/Güncel rapor ışık.doc"}},
    {"ISO-8859-13", kWindows, {"Ąžuolas ėjo per lauką.txt", "Dokumentai/Ataskaita už gruodį.doc"}},
    {"ISO-8859-15", kWindows, {"Œuvres complètes.pdf", "Facture 120 €.pdf"}},
};

TEST(DetectCodePage, RealisticNamesInEachPageReadBackAsWritten) {
  for (const Case& c : kTellable) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DetectedReading(c.names, c.page, c.rule), c.names);
  }
}

}  // namespace
}  // namespace orvalen
