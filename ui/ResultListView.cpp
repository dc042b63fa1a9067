#include "ui/ResultListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace orvalen {

TResultListView::TResultListView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setIconSize(QSize(16, 16));
  setFocusPolicy(Qt::ClickFocus);
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(true);
  header()->setSortIndicator(-1, Qt::DescendingOrder);  // nothing sorted yet
  header()->setSortIndicatorShown(true);
  connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
    // The last shown column stretches by itself; only another one is sized by hand.
    bool last = true;
    for (int later = column + 1; later < header()->count() && last; ++later) {
      last = header()->isSectionHidden(later);
    }
    if (!fitting_ && !last) sizedByHand_ = true;
  });
}

void TResultListView::SetColumnWidths(std::vector<int> widths, int widening) {
  widths_ = std::move(widths);
  widening_ = widening;
  fitting_ = true;
  for (std::size_t column = 0; column < widths_.size(); ++column) {
    header()->resizeSection(static_cast<int>(column), widths_[column]);
  }
  fitting_ = false;
  FitColumns();
}

void TResultListView::ShowSortOrder(int column, bool descending) {
  header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TResultListView::ShowColumn(int column, bool shown) {
  // Hiding resizes the section, which is not the user sizing a column by hand.
  fitting_ = true;
  header()->setSectionHidden(column, !shown);
  fitting_ = false;
  FitColumns();
}

void TResultListView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  FitColumns();
}

void TResultListView::FitColumns() {
  if (sizedByHand_ || widening_ < 0 || static_cast<std::size_t>(widening_) >= widths_.size()) {
    return;
  }
  int total = 0;
  for (std::size_t column = 0; column < widths_.size(); ++column) {
    if (!header()->isSectionHidden(static_cast<int>(column))) total += widths_[column];
  }
  const int shown = viewport()->width();
  fitting_ = true;
  if (total <= shown) {
    // Every column at its own width, the widening one with half the room to spare.
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      const int room = static_cast<int>(column) == widening_ ? (shown - total) / 2 : 0;
      header()->resizeSection(static_cast<int>(column), widths_[column] + room);
    }
  } else {
    // Too narrow for the widths: each column gives up the same share, so none starts out of
    // sight (a column the list can't show is one the user does not know is there).
    for (std::size_t column = 0; column < widths_.size(); ++column) {
      const int width = static_cast<int>(static_cast<long long>(widths_[column]) * shown / total);
      header()->resizeSection(static_cast<int>(column), std::max(kNarrowestColumn, width));
    }
  }
  fitting_ = false;
}

void TResultListView::SetGridLines(bool on) {
  if (gridLines_ == on) return;
  gridLines_ = on;
  viewport()->update();
}

bool TResultListView::event(QEvent* event) {
  // The keys that ask for a context menu are taken in keyPressEvent on every platform; one the
  // platform makes of them as well would open it twice.
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    event->accept();
    return true;
  }
  return QTreeView::event(event);
}

void TResultListView::keyPressEvent(QKeyEvent* event) {
  const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
  const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
  if (menuKey || shiftF10) {
    const QRect current = visualRect(currentIndex());
    const QPoint at = current.isValid() && viewport()->rect().intersects(current)
                          ? current.bottomLeft()
                          : QPoint(0, 0);
    emit customContextMenuRequested(at);
    event->accept();
    return;
  }
  // Copying is the window's command (all selected rows), not the current cell's text.
  if (event->matches(QKeySequence::Copy)) {
    event->ignore();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TResultListView::mouseDoubleClickEvent(QMouseEvent* event) {
  doubleClickModifiers_ = event->modifiers();
  QTreeView::mouseDoubleClickEvent(event);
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
