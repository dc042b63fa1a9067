// The rows the result list shows: all of them, or those whose name or path in the archive holds
// a typed text. A proxy over the result rows that keeps only a vector of row numbers, so the rows
// themselves, their order and every sort stay as they are.
#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

class ResultListModel;

// A text looked for in an entry's Name (its last component) and PathInArchive ("\" + its folder
// part) texts, ASCII letters in either case, other bytes as they are.
class RowFilterText {
 public:
  explicit RowFilterText(std::string_view text);
  bool Empty() const { return needle_.empty(); }
  const std::string& Text() const { return needle_; }
  // Whether this filter shows every entry that other shows (other's text holds this one's).
  bool ShowsAllOf(const RowFilterText& other) const;
  bool Shows(std::string_view entry) const;

 private:
  std::string needle_;  // ASCII letters lowered
  char firstMask_ = 0;  // what makes a byte compare equal to needle_[0]: 0x20 for a letter
  bool mayStraddle_ = false;
};

class ResultFilter final : public QAbstractProxyModel {
  Q_OBJECT

 public:
  ResultFilter(ResultListModel& rows, QObject* parent);

  // Shows only the rows that hold text (see RowFilterText); an empty text shows every row.
  // Selected rows that stay shown stay selected.
  void SetFilterText(const QString& text);
  QString FilterText() const { return text_; }
  bool IsFiltering() const { return !filter_.Empty(); }
  // The row of the result rows shown at this place of the list.
  int SourceRow(int row) const {
    return IsFiltering() ? shown_[static_cast<std::size_t>(row)] : row;
  }
  // Every row of the list, shown or not.
  int TotalRows() const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Dragged rows give their archives, each once, as file URLs.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 signals:
  // The number of rows shown or of all rows may have changed.
  void RowCountsChanged();

 private:
  // The rows of [from, to) that the filter shows.
  std::vector<int> ShownAmong(int from, int to) const;
  // Rebuilds shown_ for the filter, from the rows shown before when it narrows them.
  void Refilter(bool narrowing);
  int ProxyRow(int sourceRow) const;  // -1 when not shown

  void SourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
  void SourceRowsInserted(const QModelIndex& parent, int first, int last);
  void SourceLayoutAboutToBeChanged();
  void SourceLayoutChanged();
  void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                         const QList<int>& roles);

  ResultListModel& rows_;
  QString text_;
  RowFilterText filter_{""};
  std::vector<int> shown_;  // rows of rows_ shown, ascending; used only while filtering
  // Across a change of the rows' order: the shown places that views hold and their rows.
  QModelIndexList heldPlaces_;
  std::vector<QPersistentModelIndex> heldRows_;
};

}  // namespace orvalen
