// The result list: a flat report view with optional grid lines between rows and columns. Rows
// select as in any list (Shift, Ctrl) and drag out; the Menu key and Shift+F10 ask for the
// context menu at the current row.
#pragma once

#include <QTreeView>

namespace orvalen {

class TResultListView final : public QTreeView {
  Q_OBJECT

 public:
  explicit TResultListView(QWidget* parent);

  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool on);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  bool gridLines_ = false;
};

}  // namespace orvalen
