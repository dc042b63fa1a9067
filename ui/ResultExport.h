// Exporting result rows to a file: CSV for spreadsheets, or JSON lines as orvalen-find --json
// writes them.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvalen {

class ResultListModel;

enum class ExportForm { kCsv, kJsonLines };

// The rows in the form. CSV (RFC 4180): UTF-8 with a byte order mark, so that spreadsheet
// programs read Chinese right; a header line of the columns' captions, then one line a row with
// the texts the list shows in those columns; a field holding a comma, a quote or a line break is
// quoted, its quotes doubled; lines end in CR LF. JSON lines: one object a row, as orvalen-find
// --json prints it (all fields, whatever the columns), each line ending in LF.
QByteArray ExportedRows(const ResultListModel& rows, const std::vector<int>& sourceRows,
                        const std::vector<int>& columns, ExportForm form);

// Writes bytes to path whole or not at all: into a new file beside it, renamed over it once
// complete. The reason when it fails.
std::optional<QString> WriteWholeFile(const QString& path, const QByteArray& bytes);

struct ExportTarget {
  QString path;
  ExportForm form;
};

using ExportDialogAnswerer = std::function<std::optional<ExportTarget>(const QString& title)>;

// Asks for the file to export to in the desktop's save dialog; its type (CSV or JSON lines)
// follows the name's extension, else the chosen file type, whose extension a bare name gets.
// Nothing when the user cancelled.
std::optional<ExportTarget> AskExportTarget(QWidget* owner, const QString& title);

// While set, AskExportTarget asks this instead of showing the dialog; an empty one restores it.
void SetExportDialogAnswerer(ExportDialogAnswerer answerer);

}  // namespace orvalen
