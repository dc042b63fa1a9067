// The export commands: all rows the list shows, or the selected ones, to a file.
#include "ui/ResultExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <string>
#include <utility>

#include "print/printer.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ResultModel.h"

namespace orvalen {

namespace {

void AppendCsvField(QByteArray& out, const QString& text) {
  const QByteArray field = text.toUtf8();
  if (!field.contains(',') && !field.contains('"') && !field.contains('\r') &&
      !field.contains('\n')) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <typename TextOf>
void AppendCsvLine(QByteArray& out, const std::vector<int>& columns, TextOf textOf) {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    AppendCsvField(out, textOf(columns[c]));
  }
  out += "\r\n";
}

ExportDialogAnswerer& Answerer() {
  static ExportDialogAnswerer answerer;
  return answerer;
}

QString CsvFilter() {
  return QCoreApplication::translate("orvalen::ResultExport", "CSV 文件 (*.csv)");
}
QString JsonFilter() {
  return QCoreApplication::translate("orvalen::ResultExport", "JSON Lines 文件 (*.jsonl)");
}

}  // namespace

QByteArray ExportedRows(const ResultListModel& rows, const std::vector<int>& sourceRows,
                        const std::vector<int>& columns, ExportForm form) {
  if (form == ExportForm::kJsonLines) {
    std::string out;
    for (const int row : sourceRows) {
      AppendJsonHit(out, rows.Archive(row), rows.Entry(row), rows.Details(row));
      out += '\n';
    }
    return QByteArray::fromStdString(out);
  }
  QByteArray out("\xEF\xBB\xBF");
  AppendCsvLine(out, columns, [&rows](int column) {
    return rows.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  });
  for (const int row : sourceRows) {
    AppendCsvLine(out, columns, [&rows, row](int column) { return rows.Text(row, column); });
  }
  return out;
}

std::optional<QString> WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return file.errorString();
  }
  return std::nullopt;
}

std::optional<ExportTarget> AskExportTarget(QWidget* owner, const QString& title) {
  if (const ExportDialogAnswerer& answer = Answerer()) return answer(title);
  static QString folder = QDir::homePath();  // where the last export went, for this run
  const QString csvFilter = CsvFilter();
  const QString jsonFilter = JsonFilter();
  QString filter = csvFilter;
  QString path = QFileDialog::getSaveFileName(
      owner, title,
      QDir(folder).filePath(QCoreApplication::translate("orvalen::ResultExport", "搜索结果.csv")),
      csvFilter + QStringLiteral(";;") + jsonFilter, &filter);
  if (path.isEmpty()) return std::nullopt;
  const QString suffix = QFileInfo(path).suffix().toLower();
  ExportForm form = filter == jsonFilter ? ExportForm::kJsonLines : ExportForm::kCsv;
  if (suffix == QStringLiteral("csv")) {
    form = ExportForm::kCsv;
  } else if (suffix == QStringLiteral("jsonl") || suffix == QStringLiteral("json") ||
             suffix == QStringLiteral("ndjson")) {
    form = ExportForm::kJsonLines;
  } else if (suffix.isEmpty()) {
    path += form == ExportForm::kCsv ? QStringLiteral(".csv") : QStringLiteral(".jsonl");
  }
  folder = QFileInfo(path).absolutePath();
  return ExportTarget{path, form};
}

void SetExportDialogAnswerer(ExportDialogAnswerer answerer) {
  Answerer() = std::move(answerer);
}

void TMainForm::ExportResults1Click() {
  ExportRows(ShownResultRows());
}

void TMainForm::ExportSelected1Click() {
  ExportRows(SelectedResultRows());
}

void TMainForm::ExportRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  const QString title = tr("导出结果");
  const std::optional<ExportTarget> target = AskExportTarget(this, title);
  if (!target) return;
  const QByteArray bytes = ExportedRows(*resultRows_, rows, ShownColumns(), target->form);
  if (const std::optional<QString> failure = WriteWholeFile(target->path, bytes)) {
    ShowMessageBox(this, tr("无法导出到文件 %1：\n%2").arg(target->path, *failure), title,
                   QMessageBox::Ok, QMessageBox::Warning);
  }
}

}  // namespace orvalen
