// The copy commands: the selected rows as a table, or one row's archive path or entry path as it
// is, for pasting into a file manager, a terminal or another program.
#include "ui/ResultClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <string>

#include "print/printer.h"
#include "ui/MainUnit.h"
#include "ui/ResultModel.h"

namespace orvalen {

QString RowsAsTabSeparated(const ResultListModel& rows, const std::vector<int>& sourceRows,
                           const std::vector<int>& columns) {
  std::string text;
  for (std::size_t i = 0; i < sourceRows.size(); ++i) {
    if (i > 0) text += '\n';
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) text += '\t';
      const QByteArray cell = rows.Text(sourceRows[i], columns[c]).toUtf8();
      AppendTerminalSafe(text,
                         std::string_view(cell.constData(), static_cast<std::size_t>(cell.size())));
    }
  }
  return QString::fromStdString(text);
}

void TMainForm::CopyRows1Click() {
  const std::vector<int> rows = SelectedResultRows();
  if (rows.empty()) return;
  QGuiApplication::clipboard()->setText(RowsAsTabSeparated(*resultRows_, rows, ShownColumns()));
}

void TMainForm::CopyArchivePath1Click() {
  const std::vector<int> rows = SelectedResultRows();
  if (rows.size() != 1) return;
  QGuiApplication::clipboard()->setText(resultRows_->Text(rows.front(), ResultListModel::kArchive));
}

void TMainForm::CopyEntryPath1Click() {
  const std::vector<int> rows = SelectedResultRows();
  if (rows.size() != 1) return;
  const std::string_view entry = resultRows_->Entry(rows.front());
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
}

}  // namespace orvalen
