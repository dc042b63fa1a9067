// The result list: a flat report view with optional grid lines between rows and columns.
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
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  bool gridLines_ = false;
};

}  // namespace orvalen
