// The result list: a flat report view with optional grid lines between rows and columns. Rows
// select as in any list (Shift, Ctrl) and drag out; the Menu key and Shift+F10 ask for the
// context menu at the current row.
#pragma once

#include <QTreeView>

#include <vector>

namespace orvalen {

class TResultListView final : public QTreeView {
  Q_OBJECT

 public:
  explicit TResultListView(QWidget* parent);

  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool on);

  // The columns' widths. The last column fills the list to its right edge; the widening column
  // also takes half of the room the list has beyond the sum of the widths, and when the list is
  // narrower than that sum, every column shrinks by the same share; until the user sizes a
  // column by hand.
  void SetColumnWidths(std::vector<int> widths, int widening);
  // Shows the order of the latest sort in the header.
  void ShowSortOrder(int column, bool descending);
  // Shows or hides a column; the widening column takes the room again.
  void ShowColumn(int column, bool shown);
  // The keys held with the latest double click.
  Qt::KeyboardModifiers DoubleClickModifiers() const { return doubleClickModifiers_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitColumns();

  static constexpr int kNarrowestColumn = 24;

  bool gridLines_ = false;
  std::vector<int> widths_;
  int widening_ = -1;
  bool fitting_ = false;
  bool sizedByHand_ = false;
  Qt::KeyboardModifiers doubleClickModifiers_;
};

}  // namespace orvalen
