// Realistic names, a few per archive, in every code page detection chooses among.
#pragma once

#include <string>
#include <vector>

namespace orvalen::test {

struct PageNames {
  const char* page;                // as iconv names it
  std::vector<std::string> names;  // UTF-8, "/" between components
};

inline const std::vector<PageNames>& NamesInEveryPage() {
  static const std::vector<PageNames> table = {
      {"CP437", {"Résumé final.doc", "Café menu.txt", "Señor García/Año nuevo.xls"}},
      {"CP850", {"Größenänderung.doc", "Ölfässer.txt", "Übersicht Prüfung.xls"}},
      {"CP852", {"Příliš žluťoučký kůň.txt", "Dokumenty/Faktura za październik.pdf"}},
      {"CP866", {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
      {"CP932", {"テスト.txt", "日本語のファイル名.txt", "表計算/売上報告.xls"}},
      {"GB18030", {"报告.txt", "新建文件夹/中文文件名.txt", "会议记录.doc"}},
      {"CP949", {"한국어 파일.txt", "보고서.hwp", "새 폴더/회의록.doc"}},
      {"CP950", {"繁體中文檔案.txt", "報告書.doc", "新增資料夾/會議記錄.doc"}},
      {"CP1250", {"Příliš žluťoučký kůň.txt", "Zażółć gęślą jaźń.doc"}},
      {"CP1251", {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
      {"CP1252", {"Größenänderung.doc", "Café crème brûlée.txt", "Œuvres complètes.pdf"}},
      {"CP1253", {"Αρχείο κειμένου.txt", "Έγγραφα/Αναφορά πωλήσεων.doc"}},
      {"CP1254", {"Türkçe dosya adı.txt", "Belgeler/Güncel rapor ışık.doc"}},
      {"CP1255", {"קובץ טקסט.txt", "מסמכים/דוח שנתי.doc"}},
      {"CP1256", {"ملف نصي.txt", "المستندات/تقرير سنوي.doc"}},
      {"CP1257", {"Ąžuolas ėjo per lauką.txt", "Dokumentai/Ataskaita už gruodį.doc"}},
      {"KOI8-R", {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
      {"ISO-8859-1", {"Größenänderung.doc", "Café crème brûlée.txt"}},
      {"ISO-8859-2", {"Příliš žluťoučký kůň.txt", "Zażółć gęślą jaźń.doc"}},
      {"ISO-8859-5", {"Новая папка/отчёт за год.txt", "Документы/Письмо директору.doc"}},
      {"ISO-8859-7", {"Αρχείο κειμένου.txt", "Έγγραφα/Αναφορά πωλήσεων.doc"}},
      {"ISO-8859-9", {"Türkçe dosya adı.txt", "Belgeler/Güncel rapor ışık.doc"}},
      {"ISO-8859-13", {"Ąžuolas ėjo per lauką.txt", "Dokumentai/Ataskaita už gruodį.doc"}},
      {"ISO-8859-15", {"Œuvres complètes.pdf", "Facture 120 €.pdf"}},
  };
  return table;
}

}  // namespace orvalen::test
