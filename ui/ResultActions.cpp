// The commands added to the result list (copy, the archive's folder, export, the filter), placed
// after the described items of the Edit menu and of the list's context menu, each with its key.
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "ui/MainUnit.h"
#include "ui/ResultFilter.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"

namespace orvalen {

namespace {

QAction* NewCommand(QObject* owner, const char* name, const char* caption,
                    const QList<QKeySequence>& keys) {
  auto* action = new QAction(QString::fromUtf8(caption), owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(keys);
  return action;
}

// Keys pressed in one widget, handled before it sees them when handle says so.
class KeyHandler final : public QObject {
 public:
  KeyHandler(QWidget* widget, std::function<bool(const QKeyEvent&)> handle)
      : QObject(widget), handle_(std::move(handle)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    return event->type() == QEvent::KeyPress && handle_(*static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(const QKeyEvent&)> handle_;
};

}  // namespace

void TMainForm::BuildResultCommands() {
  CopyRows1 =
      NewCommand(this, "CopyRows1", "复制(&C)", QKeySequence::keyBindings(QKeySequence::Copy));
  CopyArchivePath1 = NewCommand(this, "CopyArchivePath1", "复制压缩文档路径(&A)",
                                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
  CopyEntryPath1 = NewCommand(this, "CopyEntryPath1", "复制条目路径(&E)",
                              {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)});
  OpenFolder1 = NewCommand(this, "OpenFolder1", "打开所在文件夹(&F)",
                           {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
  ExportResults1 =
      NewCommand(this, "ExportResults1", "导出结果(&X)…", {QKeySequence(Qt::CTRL | Qt::Key_S)});
  ExportSelected1 = NewCommand(this, "ExportSelected1", "导出选中的结果(&L)…",
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  FilterResults1 =
      NewCommand(this, "FilterResults1", "筛选结果(&T)", {QKeySequence(Qt::CTRL | Qt::Key_F)});

  // The same commands in both menus, after what each held; the filter only in the Edit menu.
  const auto addCommands = [this](QMenu* menu, const char* n1, const char* n2, const char* n3) {
    AddSeparator(menu, n1);
    menu->addActions({CopyRows1, CopyArchivePath1, CopyEntryPath1});
    AddSeparator(menu, n2);
    menu->addAction(OpenFolder1);
    AddSeparator(menu, n3);
    menu->addActions({ExportResults1, ExportSelected1});
  };
  addCommands(Edit1, "N14", "N15", "N16");
  AddSeparator(Edit1, "N17");
  Edit1->addAction(FilterResults1);
  addCommands(PopupMenu3, "N18", "N19", "N20");

  const auto bind = [this](QAction* action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  bind(CopyRows1, &TMainForm::CopyRows1Click);
  bind(CopyArchivePath1, &TMainForm::CopyArchivePath1Click);
  bind(CopyEntryPath1, &TMainForm::CopyEntryPath1Click);
  bind(OpenFolder1, &TMainForm::OpenFolder1Click);
  bind(ExportResults1, &TMainForm::ExportResults1Click);
  bind(ExportSelected1, &TMainForm::ExportSelected1Click);
  bind(FilterResults1, &TMainForm::FilterResults1Click);

  BuildFilterBar();

  connect(ResultListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateResultCommands(); });
  connect(shownRows_, &ResultFilter::RowCountsChanged, this, [this] {
    UpdateResultCommands();
    UpdateFilterCount();
  });
  connect(shownRows_, &QAbstractItemModel::layoutChanged, this, [this] { UpdateResultCommands(); });
  UpdateResultCommands();
}

void TMainForm::BuildFilterBar() {
  FilterBar = new QToolBar(this);
  FilterBar->setObjectName(QStringLiteral("FilterBar"));
  FilterBar->setMovable(false);
  FilterBar->setFloatable(false);
  FilterBar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, FilterBar);
  auto* label = new QLabel(QString::fromUtf8("筛选结果："), FilterBar);
  label->setObjectName(QStringLiteral("FilterLabel"));
  FilterBar->addWidget(label);
  FilterEdit = new QLineEdit(FilterBar);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  FilterEdit->setPlaceholderText(QString::fromUtf8("名称或在压缩文档中的位置含有的文字"));
  FilterEdit->setClearButtonEnabled(true);
  FilterBar->addWidget(FilterEdit);
  auto* close = new QToolButton(FilterBar);
  close->setObjectName(QStringLiteral("FilterCloseButton"));
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setToolTip(QString::fromUtf8("关闭筛选 (Esc)"));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  FilterBar->addWidget(close);
  FilterBar->hide();

  FilterCountLabel = new QLabel(StatusBar);
  FilterCountLabel->setObjectName(QStringLiteral("FilterCountLabel"));
  FilterCountLabel->hide();
  StatusBar->addPermanentWidget(FilterCountLabel);

  connect(FilterEdit, &QLineEdit::textChanged, this,
          [this](const QString& text) { shownRows_->SetFilterText(text); });
  connect(close, &QToolButton::clicked, this, [this] { CloseFilter(); });
  // Esc empties the box, then closes it; Enter and Down go on to the rows shown.
  new KeyHandler(FilterEdit, [this](const QKeyEvent& key) {
    if (key.key() == Qt::Key_Escape) {
      if (FilterEdit->text().isEmpty()) {
        CloseFilter();
      } else {
        FilterEdit->clear();
      }
      return true;
    }
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Down) {
      ResultListView->setFocus();
      if (!ResultListView->currentIndex().isValid() && shownRows_->rowCount() > 0) {
        ResultListView->setCurrentIndex(shownRows_->index(0, 0));
      }
      return true;
    }
    return false;
  });
}

void TMainForm::FilterResults1Click() {
  FilterBar->show();
  FilterEdit->setFocus(Qt::ShortcutFocusReason);
  FilterEdit->selectAll();
}

void TMainForm::CloseFilter() {
  FilterEdit->clear();
  FilterBar->hide();
  ResultListView->setFocus();
}

void TMainForm::UpdateFilterCount() {
  FilterCountLabel->setVisible(shownRows_->IsFiltering());
  if (shownRows_->IsFiltering()) {
    FilterCountLabel->setText(QString::fromUtf8("显示 %1 / %2 个结果")
                                  .arg(shownRows_->rowCount())
                                  .arg(shownRows_->TotalRows()));
  }
}

void TMainForm::UpdateResultCommands() {
  // Counted from the selection's ranges: selecting a million rows must not cost a list of them.
  int selected = 0;
  for (const QItemSelectionRange& range : ResultListView->selectionModel()->selection()) {
    selected += range.height();
  }
  for (QAction* action : {CopyRows1, OpenFolder1, ExportSelected1})
    action->setEnabled(selected > 0);
  for (QAction* action : {CopyArchivePath1, CopyEntryPath1}) action->setEnabled(selected == 1);
  ExportResults1->setEnabled(shownRows_->rowCount() > 0);
  if (OpenEntry1 != nullptr) UpdateEntryCommands(selected);
}

std::vector<int> TMainForm::SelectedResultRows() const {
  std::vector<int> places;
  for (const QItemSelectionRange& range : ResultListView->selectionModel()->selection()) {
    for (int place = range.top(); place <= range.bottom(); ++place) places.push_back(place);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  for (int& place : places) place = shownRows_->SourceRow(place);
  return places;
}

std::vector<int> TMainForm::ShownResultRows() const {
  std::vector<int> rows(static_cast<std::size_t>(shownRows_->rowCount()));
  for (std::size_t place = 0; place < rows.size(); ++place) {
    rows[place] = shownRows_->SourceRow(static_cast<int>(place));
  }
  return rows;
}

int TMainForm::OpenRow() const {
  const QItemSelectionModel* selection = ResultListView->selectionModel();
  const QModelIndex current = selection->currentIndex();
  if (current.isValid() && selection->isRowSelected(current.row())) {
    return shownRows_->SourceRow(current.row());
  }
  const std::vector<int> rows = SelectedResultRows();
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> TMainForm::ShownColumns() const {
  const QHeaderView* header = ResultListView->header();
  std::vector<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int column = header->logicalIndex(visual);
    if (!header->isSectionHidden(column)) columns.push_back(column);
  }
  return columns;
}

}  // namespace orvalen
