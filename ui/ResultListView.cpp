#include "ui/ResultListView.h"

#include <QHeaderView>
#include <QPainter>

namespace orvalen {

TResultListView::TResultListView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setIconSize(QSize(16, 16));
  setFocusPolicy(Qt::ClickFocus);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(true);
}

void TResultListView::SetGridLines(bool on) {
  if (gridLines_ == on) return;
  gridLines_ = on;
  viewport()->update();
}

void TResultListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  if (!gridLines_) return;
  const QColor color(
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  painter->save();
  painter->setPen(color);
  const QRect row = option.rect;
  painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
  const QHeaderView* columns = header();
  for (int section = 0; section < columns->count(); ++section) {
    const int x = columns->sectionViewportPosition(section) + columns->sectionSize(section) - 1;
    painter->drawLine(x, row.top(), x, row.bottom());
  }
  painter->restore();
}

}  // namespace orvalen
