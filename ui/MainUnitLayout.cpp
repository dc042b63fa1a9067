// Building TMainForm: its bands, controls, menus and bindings, in the order the window shows them.
#include <qdrawutil.h>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "search/kinds.h"
#include "ui/KindWords.h"
#include "ui/Language.h"
#include "ui/MainUnit.h"
#include "ui/PathComboBox.h"
#include "ui/ResultFilter.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"

namespace orvalen {

namespace {

constexpr int kCommandToolbarHeight = 65;
constexpr int kCommandButtonHeight = 55;
constexpr int kInputRowHeight = 31;
constexpr int kSideToolbarWidth = 35;
constexpr int kPictureButtonSize = 25;
constexpr int kStatusBarHeight = 24;
constexpr QSize kLargeGlyph(32, 32);
constexpr QSize kSmallGlyph(16, 16);

// A toolbar band of a fixed thickness with a grooved border on all four sides.
class BandToolBar final : public QToolBar {
 public:
  BandToolBar(const char* name, Qt::Orientation orientation, int thickness, QWidget* parent)
      : QToolBar(parent), thickness_(thickness) {
    setObjectName(QString::fromLatin1(name));
    setOrientation(orientation);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    if (orientation == Qt::Horizontal) {
      setFixedHeight(thickness);
    } else {
      setFixedWidth(thickness);
    }
  }

  // The main window sizes its toolbars by their hints, not by their fixed sizes.
  QSize sizeHint() const override { return WithThickness(QToolBar::sizeHint()); }
  QSize minimumSizeHint() const override { return WithThickness(QToolBar::minimumSizeHint()); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QToolBar::paintEvent(event);
    QPainter painter(this);
    qDrawShadeRect(&painter, rect(), palette(), /*sunken=*/true, /*lineWidth=*/1);
  }

 private:
  QSize WithThickness(QSize size) const {
    if (orientation() == Qt::Horizontal) {
      size.setHeight(thickness_);
    } else {
      size.setWidth(thickness_);
    }
    return size;
  }

  int thickness_;
};

// A glyph from the icon set, with its highlighted picture for the pointer over it.
QIcon Glyph(const char* name) {
  const QString base = QStringLiteral(":/icons/") + QLatin1String(name);
  QIcon icon(base + QStringLiteral(".svg"));
  icon.addFile(base + QStringLiteral("-lit.svg"), QSize(), QIcon::Active);
  return icon;
}

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(QString::fromLatin1(name));
  SetUiText(action, TextRole::kText, kFormContext, caption);
  return action;
}

QAction* AddCheckItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = AddItem(menu, name, caption);
  action->setCheckable(true);
  return action;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption) {
  QMenu* menu = bar->addMenu(QString());
  menu->setObjectName(QString::fromLatin1(name));
  SetUiText(menu, TextRole::kText, kFormContext, caption);
  return menu;
}

QToolButton* AddCommandButton(QToolBar* bar, const char* name, const char* caption,
                              const char* glyph, int width) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  SetUiText(button, TextRole::kText, kFormContext, caption);
  button->setIcon(Glyph(glyph));
  button->setIconSize(kLargeGlyph);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(width, kCommandButtonHeight);
  bar->addWidget(button);
  return button;
}

QToolButton* AddPictureButton(QToolBar* bar, const char* name, const char* tooltip,
                              const char* glyph) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  SetUiText(button, TextRole::kToolTip, kFormContext, tooltip);
  button->setIcon(Glyph(glyph));
  button->setIconSize(kSmallGlyph);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(kPictureButtonSize, kPictureButtonSize);
  bar->addWidget(button);
  return button;
}

QLabel* AddLabel(QToolBar* bar, const char* name, const char* caption) {
  auto* label = new QLabel(bar);
  label->setObjectName(QString::fromLatin1(name));
  SetUiText(label, TextRole::kText, kFormContext, caption);
  bar->addWidget(label);
  return label;
}

// Item texts the language may change, kept in the box's order; from the kinds table too.
constexpr char kItemsProperty[] = "orvalenItems";
constexpr char kLeastWidthProperty[] = "orvalenLeastWidth";

// A drop-down list of the width given, or wider where the font needs more for its longest item
// (the desktop's stand-in for 宋体, or a translation, may be wider): no item shows cut off.
QComboBox* AddSelector(QToolBar* bar, const char* name, const QByteArrayList& items, int width) {
  auto* box = new QComboBox(bar);
  box->setObjectName(QString::fromLatin1(name));
  for (qsizetype i = 0; i < items.size(); ++i) box->addItem(QString());
  box->setProperty(kItemsProperty, QVariant::fromValue(items));
  box->setProperty(kLeastWidthProperty, width);
  box->setMaxVisibleItems(static_cast<int>(items.size()));
  TranslateSelector(box);
  bar->addWidget(box);
  return box;
}

}  // namespace

void TranslateSelector(QComboBox* box) {
  const auto items = box->property(kItemsProperty).value<QByteArrayList>();
  int widest = 0;
  for (qsizetype i = 0; i < items.size() && i < box->count(); ++i) {
    const QString text = QCoreApplication::translate(kFormContext, items[i].constData());
    box->setItemText(static_cast<int>(i), text);
    widest = std::max(widest, box->fontMetrics().horizontalAdvance(text));
  }
  QStyleOptionComboBox option;
  option.initFrom(box);
  const QSize needed = box->style()->sizeFromContents(
      QStyle::CT_ComboBox, &option, QSize(widest, box->fontMetrics().height()), box);
  box->setFixedWidth(std::max(box->property(kLeastWidthProperty).toInt(), needed.width()));
}

QAction* TMainForm::AddSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(QString::fromLatin1(name));
  return separator;
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  File1 = AddMenu(bar, "File1", QT_TR_NOOP("文件(&F)"));
  Search1 = AddItem(File1, "Search1", QT_TR_NOOP("开始搜索(&S)"));
  AddSeparator(File1, "N1");
  SelectFolder1 = AddItem(File1, "SelectFolder1", QT_TR_NOOP("选择目录(&D)"));
  AddSeparator(File1, "N5");
  Exit1 = AddItem(File1, "Exit1", QT_TR_NOOP("退出(&X)"));

  Edit1 = AddMenu(bar, "Edit1", QT_TR_NOOP("编辑(&E)"));
  OpenArchive1 = AddItem(Edit1, "OpenArchive1", QT_TR_NOOP("打开压缩文档(&O)"));
  AddSeparator(Edit1, "N8");
  ClearAll1 = AddItem(Edit1, "ClearAll1", QT_TR_NOOP("清除全部结果(&R)"));
  AddSeparator(Edit1, "N6");
  CleanHistory1 = AddItem(Edit1, "CleanHistory1", QT_TR_NOOP("清空历史记录(&H)"));

  View1 = AddMenu(bar, "View1", QT_TR_NOOP("查看(&V)"));
  ShowGridLines1 = AddCheckItem(View1, "ShowGridLines1", QT_TR_NOOP("显示网格线(&G)"));
  AddSeparator(View1, "N13");
  ShowTool1 = AddCheckItem(View1, "ShowTool1", QT_TR_NOOP("显示工具栏(&T)"));
  ShowStatusBar1 = AddCheckItem(View1, "ShowStatusBar1", QT_TR_NOOP("显示状态条(&S)"));
  AddSeparator(View1, "N21");
  BuildNameEncodingMenu();

  Help1 = AddMenu(bar, "Help1", QT_TR_NOOP("帮助(&H)"));
  Contents1 = AddItem(Help1, "Contents1", QT_TR_NOOP("帮助(&H)"));
  Contents1->setShortcut(QKeySequence(Qt::Key_F1));
  AddSeparator(Help1, "N9");
  SendaEmail1 = AddItem(Help1, "SendaEmail1", QT_TR_NOOP("写信给作者(&E)"));
  OrvalenHomepage1 = AddItem(Help1, "OrvalenHomepage1", QT_TR_NOOP("访问支持网站(&W)"));
  AddSeparator(Help1, "N10");
  About1 = AddItem(Help1, "About1", QT_TR_NOOP("关于本软件(&A)"));

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  // The text after the tab is shown as the item's shortcut; Enter itself belongs to the boxes.
  SearchNow1 = AddItem(PopupMenu2, "SearchNow1", QT_TR_NOOP("立即搜索\tEnter"));
  AddSeparator(PopupMenu2, "N2");
  SearchSub = AddCheckItem(PopupMenu2, "SearchSub", QT_TR_NOOP("包含子目录"));
  SearchNested = AddCheckItem(PopupMenu2, "SearchNested", QT_TR_NOOP("搜索嵌套的压缩文档"));
  SearchRegex = AddCheckItem(PopupMenu2, "SearchRegex", QT_TR_NOOP("正则表达式"));
  SearchFullPath = AddCheckItem(PopupMenu2, "SearchFullPath", QT_TR_NOOP("匹配完整路径"));
  SearchIndex = AddCheckItem(PopupMenu2, "SearchIndex", QT_TR_NOOP("使用索引"));

  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
  Open1 = AddItem(PopupMenu3, "Open1", QT_TR_NOOP("打开压缩文档(&O)"));
  Open1->setShortcut(QKeySequence(Qt::Key_Space));
  Open1->setShortcutContext(Qt::WidgetShortcut);
  AddSeparator(PopupMenu3, "N3");
  Clear1 = AddItem(PopupMenu3, "Clear1", QT_TR_NOOP("清除所有结果(&R)"));
  AddSeparator(PopupMenu3, "N4");
  Sort1 = PopupMenu3->addMenu(QString());
  Sort1->setObjectName(QStringLiteral("Sort1"));
  SetUiText(Sort1, TextRole::kText, kFormContext, QT_TR_NOOP("排序(&S)"));
  ByName1 = AddItem(Sort1, "ByName1", QT_TR_NOOP("按文件名(&N)"));
  ByLocation1 = AddItem(Sort1, "ByLocation1", QT_TR_NOOP("按位置(&L)"));
  ByModified1 = AddItem(Sort1, "ByModified1", QT_TR_NOOP("按修改日期(&M)"));
  BySize1 = AddItem(Sort1, "BySize1", QT_TR_NOOP("按文件大小(&S)"));
  ByPathinArchive1 = AddItem(Sort1, "ByPathinArchive1", QT_TR_NOOP("按在压缩文档中的位置(&P)"));
  AddSeparator(PopupMenu3, "N11");
  GridLines1 = AddCheckItem(PopupMenu3, "GridLines1", QT_TR_NOOP("显示网格线(&G)"));

  // Pop-up menus are windows of their own and take no font from the main window by themselves.
  for (QMenu* menu : findChildren<QMenu*>()) menu->setFont(font());
}

void TMainForm::BuildCommandToolbar() {
  Toolbar = new BandToolBar("Toolbar", Qt::Horizontal, kCommandToolbarHeight, this);
  Toolbar->setIconSize(kLargeGlyph);
  addToolBar(Qt::TopToolBarArea, Toolbar);

  SearchButton = AddCommandButton(Toolbar, "SearchButton", QT_TR_NOOP("搜索"), "search", 70);
  SelDirButton = AddCommandButton(Toolbar, "SelDirButton", QT_TR_NOOP("选择目录"), "seldir", 90);
  Toolbar->addSeparator();
  AboutButton = AddCommandButton(Toolbar, "AboutButton", QT_TR_NOOP("关于"), "about", 70);
  HelpButton = AddCommandButton(Toolbar, "HelpButton", QT_TR_NOOP("帮助"), "help", 70);
  WebButton = AddCommandButton(Toolbar, "WebButton", QT_TR_NOOP("网站"), "web", 70);
  Toolbar->addSeparator();
  ExitButton = AddCommandButton(Toolbar, "ExitButton", QT_TR_NOOP("退出"), "exit", 70);
  AttachSearchMenu(true);

  Image1 = new GlyphHolder(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->SetGlyph(Glyph("abort"));
  Image2 = new GlyphHolder(this);
  Image2->setObjectName(QStringLiteral("Image2"));
}

void TMainForm::BuildInputRows() {
  RzToolbar1 = new BandToolBar("RzToolbar1", Qt::Horizontal, kInputRowHeight, this);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, RzToolbar1);
  // Read left to right, the labels and boxes make one sentence.
  FileNameLabel = AddLabel(RzToolbar1, "FileNameLabel", QT_TR_NOOP("搜索一个被压缩在 "));
  // The kinds in the table's order, whose index is the FileType setting, then all of them.
  QByteArrayList kinds;
  for (const ArchiveKindInfo& kind : ArchiveKinds()) kinds << SelectorItemOfKind(kind.name);
  kinds << AllKindsSelectorItem();
  FileTypeComboBox = AddSelector(RzToolbar1, "FileTypeComboBox", kinds, 51);
  RzLabel2 = AddLabel(RzToolbar1, "RzLabel2", QT_TR_NOOP(" 文档中的名为 "));
  FileNameComboBox = new QComboBox(RzToolbar1);
  FileNameComboBox->setObjectName(QStringLiteral("FileNameComboBox"));
  FileNameComboBox->setEditable(true);
  FileNameComboBox->setInsertPolicy(QComboBox::NoInsert);
  FileNameComboBox->setCompleter(nullptr);
  FileNameComboBox->lineEdit()->setMaxLength(255);
  FileNameComboBox->setMaxVisibleItems(10);
  FileNameComboBox->setFixedWidth(142);
  RzToolbar1->addWidget(FileNameComboBox);
  RzLabel1 = AddLabel(RzToolbar1, "RzLabel1", QT_TR_NOOP(" 的 "));
  SearchTargetComboBox = AddSelector(RzToolbar1, "SearchTargetComboBox",
                                     {QT_TR_NOOP("文件"), QT_TR_NOOP("文件夹")}, 67);

  RzToolbar2 = new BandToolBar("RzToolbar2", Qt::Horizontal, kInputRowHeight, this);
  RzToolbar2->setIconSize(kSmallGlyph);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, RzToolbar2);
  RzLabel3 = AddLabel(RzToolbar2, "RzLabel3", QT_TR_NOOP("将要搜索的范围是"));
  RzLabel3->setFixedWidth(102);
  PathNameComboBox = new TPathComboBox(RzToolbar2);
  PathNameComboBox->setObjectName(QStringLiteral("PathNameComboBox"));
  PathNameComboBox->setMaxVisibleItems(10);
  PathNameComboBox->setFixedWidth(278);
  RzToolbar2->addWidget(PathNameComboBox);
  BtnSelectDirectory = AddPictureButton(RzToolbar2, "BtnSelectDirectory",
                                        QT_TR_NOOP("选择起始目录"), "seldir-small");
  RzToolbar2->addSeparator();
  BtnClean = AddPictureButton(RzToolbar2, "BtnClean", QT_TR_NOOP("清空历史记录"), "clean");
}

void TMainForm::BuildSideToolbar() {
  RzToolbar3 = new BandToolBar("RzToolbar3", Qt::Vertical, kSideToolbarWidth, this);
  RzToolbar3->setIconSize(kSmallGlyph);
  addToolBar(Qt::LeftToolBarArea, RzToolbar3);
  BtnOpen = AddPictureButton(RzToolbar3, "BtnOpen", QT_TR_NOOP("打开压缩文档"), "open");
  RzToolbar3->addSeparator();
  ClearAll = AddPictureButton(RzToolbar3, "ClearAll", QT_TR_NOOP("清除所有结果"), "clearall");
  RzToolbar3->addSeparator();
  GridLines = AddPictureButton(RzToolbar3, "GridLines", QT_TR_NOOP("显示/隐藏网格线"), "gridlines");
}

void TMainForm::BuildResultList() {
  ResultListView = new TResultListView(this);
  ResultListView->setObjectName(QStringLiteral("ResultListView"));
  ResultListView->setModel(shownRows_);
  // The archive paths are the long texts: that column grows with the window.
  ResultListView->SetColumnWidths({95, 120, 135, 55, 120, 70, 135}, ResultListModel::kArchive);
  ResultListView->setContextMenuPolicy(Qt::CustomContextMenu);
  ResultListView->addAction(Open1);  // Space opens while the list has the focus
  setCentralWidget(ResultListView);
}

void TMainForm::BuildStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(kStatusBarHeight);
  setStatusBar(StatusBar);
  FailedArchivesButton = new QToolButton(StatusBar);
  FailedArchivesButton->setObjectName(QStringLiteral("FailedArchivesButton"));
  FailedArchivesButton->setAutoRaise(true);
  FailedArchivesButton->setFocusPolicy(Qt::NoFocus);
  SetUiText(FailedArchivesButton, TextRole::kToolTip, kFormContext,
            QT_TR_NOOP("查看无法读取的压缩文档及原因"));
  FailedArchivesButton->hide();
  StatusBar->addPermanentWidget(FailedArchivesButton);
}

void TMainForm::BindCommands() {
  // A menu item with a check mark flips its own mark before it reports the click; the
  // handlers flip every mark themselves, so that own flip is undone first.
  const auto bindToggle = [this](QAction* action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, action, handler] {
      action->setChecked(!action->isChecked());
      (this->*handler)();
    });
  };
  const auto bindClick = [this](QToolButton* button, void (TMainForm::*handler)()) {
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  const auto bindItem = [this](QAction* action, void (TMainForm::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };

  bindClick(SearchButton, &TMainForm::SearchButtonClick);
  bindItem(Search1, &TMainForm::SearchButtonClick);
  bindItem(SearchNow1, &TMainForm::SearchButtonClick);
  bindToggle(SearchSub, &TMainForm::SearchSubClick);

  bindClick(SelDirButton, &TMainForm::SelDirButtonClick);
  bindClick(BtnSelectDirectory, &TMainForm::SelDirButtonClick);
  bindItem(SelectFolder1, &TMainForm::SelDirButtonClick);
  bindClick(AboutButton, &TMainForm::AboutButtonClick);
  bindItem(About1, &TMainForm::AboutButtonClick);
  bindClick(HelpButton, &TMainForm::HelpButtonClick);
  bindItem(Contents1, &TMainForm::HelpButtonClick);
  bindClick(WebButton, &TMainForm::OrvalenHomepage1Click);
  bindItem(OrvalenHomepage1, &TMainForm::OrvalenHomepage1Click);
  bindItem(SendaEmail1, &TMainForm::SendaEmail1Click);
  bindClick(ExitButton, &TMainForm::ExitButtonClick);
  bindItem(Exit1, &TMainForm::ExitButtonClick);

  bindClick(BtnOpen, &TMainForm::ResultListViewDblClick);
  bindItem(Open1, &TMainForm::ResultListViewDblClick);
  bindItem(OpenArchive1, &TMainForm::ResultListViewDblClick);
  // Shift with the double click opens the entry instead of its archive.
  connect(ResultListView, &QAbstractItemView::doubleClicked, this, [this] {
    if ((ResultListView->DoubleClickModifiers() & Qt::ShiftModifier) != 0) {
      OpenEntry1Click();
    } else {
      ResultListViewDblClick();
    }
  });
  bindClick(ClearAll, &TMainForm::ClearAllClick);
  bindItem(Clear1, &TMainForm::ClearAllClick);
  bindItem(ClearAll1, &TMainForm::ClearAllClick);
  bindClick(BtnClean, &TMainForm::BtnCleanClick);
  bindItem(CleanHistory1, &TMainForm::BtnCleanClick);
  connect(ResultListView->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ResultListViewColumnClick(column); });
  bindItem(ByName1, &TMainForm::ByName1Click);
  bindItem(ByLocation1, &TMainForm::ByLocation1Click);
  bindItem(ByModified1, &TMainForm::ByModified1Click);
  bindItem(BySize1, &TMainForm::BySize1Click);
  bindItem(ByPathinArchive1, &TMainForm::ByPathinArchive1Click);
  connect(ResultListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    PopupMenu3->popup(ResultListView->viewport()->mapToGlobal(at));
  });

  bindClick(GridLines, &TMainForm::GridLinesClick);
  bindToggle(GridLines1, &TMainForm::GridLinesClick);
  bindToggle(ShowGridLines1, &TMainForm::GridLinesClick);
  bindToggle(ShowTool1, &TMainForm::ShowTool1Click);
  bindToggle(ShowStatusBar1, &TMainForm::ShowStatusBar1Click);

  connect(FailedArchivesButton, &QToolButton::clicked, this, [this] { ShowFailedArchives(); });

  // Enter in any of the four input boxes; an editable box's keys arrive at its line edit.
  for (QComboBox* box : {FileTypeComboBox, FileNameComboBox, SearchTargetComboBox,
                         static_cast<QComboBox*>(PathNameComboBox)}) {
    box->installEventFilter(this);
    if (QLineEdit* edit = box->lineEdit()) edit->installEventFilter(this);
  }
}

void TMainForm::AttachSearchMenu(bool attached) {
  SearchButton->setMenu(attached ? PopupMenu2 : nullptr);
  SearchButton->setPopupMode(attached ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

}  // namespace orvalen
