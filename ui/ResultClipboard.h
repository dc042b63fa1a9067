// Copying result rows to the clipboard.
#pragma once

#include <QString>

#include <vector>

namespace orvalen {

class ResultListModel;

// The rows' texts in the given columns: a tab between two columns, a line feed between two rows,
// no header. Control characters in a text are written \xNN, as orvalen-find prints them, so no
// name can add a column or a row.
QString RowsAsTabSeparated(const ResultListModel& rows, const std::vector<int>& sourceRows,
                           const std::vector<int>& columns);

}  // namespace orvalen
