#include "ui/MainUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "extract/temp_folder.h"
#include "ui/PathComboBox.h"
#include "ui/ReasonTexts.h"
#include "ui/ResultFilter.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/SettingsFile.h"

namespace orvalen {

namespace {

constexpr QSize kWindowSize(573, 392);
constexpr int kToolTipDurationMs = 100000;
constexpr int kFontPointSize = 9;

// Tooltips show as soon as the pointer rests on a control.
class ToolTipTimingStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Key preview: the window sees every key meant for one of its controls before the control does.
// A key a control leaves to its parent is seen again; the window's key handler may repeat.
class KeyPreview final : public QObject {
 public:
  explicit KeyPreview(TMainForm* form) : QObject(form), form_(form) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == form_) {
      const auto* key = static_cast<QKeyEvent*>(event);
      form_->FormKeyDown(key->key(), key->modifiers());
    }
    return false;
  }

 private:
  TMainForm* form_;
};

// "宋体" 9 pt. Where it is not installed, the desktop's Simplified Chinese font stands in for
// every character, Latin ones too, so texts keep about the widths the columns are sized for.
QFont WindowFont() {
  QStringList families{QString::fromUtf8("宋体"), QStringLiteral("SimSun")};
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  if (!chinese.isEmpty()) families.append(chinese.first());
  QFont font;
  font.setFamilies(families);
  font.setPointSize(kFontPointSize);
  return font;
}

}  // namespace

void GlyphHolder::SetGlyph(const QIcon& glyph) {
  glyph_ = glyph;
  setPixmap(glyph.pixmap(32, 32));
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Orvalen"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/orvalen.svg")));
  setFont(WindowFont());

  resultRows_ = new ResultListModel(typeIconCache_, this);
  shownRows_ = new ResultFilter(*resultRows_, this);
  BuildMenus();
  BuildCommandToolbar();
  BuildInputRows();
  BuildSideToolbar();
  BuildResultList();
  BuildStatusBar();
  BindCommands();
  BuildResultCommands();
  BuildEntryCommands();
  BuildKeyboardCommands();
  BuildLanguageMenu();
  DescribeControls();
  SetTabOrder();
  new KeyPreview(this);

  resize(kWindowSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  FormCreate();
  // Narrower, the input rows would hide the name and folder boxes behind "»" buttons.
  setMinimumWidth(std::max(RzToolbar1->sizeHint().width(), RzToolbar2->sizeHint().width()));
  FileNameComboBox->setFocus();
}

TMainForm::~TMainForm() {
  FormDestroy();
  // The rows show pictures from the icon cache, which goes before the controls do.
  ResultListView->setModel(nullptr);
  delete shownRows_;
  delete resultRows_;
}

void TMainForm::FormCreate() {
  // Tooltip timing for the whole application: at once, and up to 100 s.
  if (dynamic_cast<ToolTipTimingStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new ToolTipTimingStyle);
  }
  for (QWidget* widget : findChildren<QWidget*>()) widget->setToolTipDuration(kToolTipDurationMs);
  Image2->SetGlyph(SearchButton->icon());
  RestoreSettings();
}

void TMainForm::FormDestroy() {
  SaveSettings();
  settings_.reset();
  openedEntries_.reset();
}

bool TMainForm::event(QEvent* event) {
  // The status bar's text belongs to the search and to clearing: the menus' items have no
  // status tips, and going over them must not wipe the summary with an empty one.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The kind selector comes first in the tab order, but typing starts in the name box.
  if (!event->spontaneous()) FileNameComboBox->setFocus();
}

void TMainForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(event);
}

void TMainForm::BuildLanguageMenu() {
  AddSeparator(View1, "N30");
  Language1 = View1->addMenu(QString());
  Language1->setObjectName(QStringLiteral("Language1"));
  SetUiText(Language1, TextRole::kText, kFormContext, QT_TR_NOOP("语言 / Language(&L)"));
  Language1->setFont(font());
  auto* group = new QActionGroup(Language1);
  // Each language is named in itself, so that a reader of either finds it.
  LanguageChinese1 = Language1->addAction(QString::fromUtf8("中文"));
  LanguageChinese1->setObjectName(QStringLiteral("LanguageChinese1"));
  LanguageEnglish1 = Language1->addAction(QStringLiteral("English"));
  LanguageEnglish1->setObjectName(QStringLiteral("LanguageEnglish1"));
  for (QAction* item : {LanguageChinese1, LanguageEnglish1}) {
    item->setCheckable(true);
    group->addAction(item);
  }
  LanguageChinese1->setChecked(CurrentUiLanguage() == UiLanguage::kChinese);
  LanguageEnglish1->setChecked(CurrentUiLanguage() == UiLanguage::kEnglish);
  connect(LanguageChinese1, &QAction::triggered, this,
          [this] { LanguageClick(UiLanguage::kChinese); });
  connect(LanguageEnglish1, &QAction::triggered, this,
          [this] { LanguageClick(UiLanguage::kEnglish); });
}

void TMainForm::LanguageClick(UiLanguage language) {
  LanguageChinese1->setChecked(language == UiLanguage::kChinese);
  LanguageEnglish1->setChecked(language == UiLanguage::kEnglish);
  if (language == CurrentUiLanguage()) return;
  ApplyUiLanguage(language);
  // Qt delivers the change to the window later; the texts change now.
  Retranslate();
}

void TMainForm::Retranslate() {
  RetranslateUiTexts(this);
  for (QComboBox* box : {FileTypeComboBox, SearchTargetComboBox}) TranslateSelector(box);
  resultRows_->Retranslate();
  // The header menu's items are named as the columns they show.
  for (QAction* item : {ShowEntrySize1, ShowEntryModified1}) {
    const int column =
        item == ShowEntrySize1 ? ResultListModel::kEntrySize : ResultListModel::kEntryModified;
    item->setText(resultRows_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
  }
  for (FailedArchive& archive : failedArchives_) {
    archive.reason = FailureReasonText(archive.failure);
  }
  UpdateFailedArchivesButton();
  UpdateFilterCount();
  if (statusMaker_ && !shownStatus_.isEmpty() && StatusBar->currentMessage() == shownStatus_) {
    ShowStatusText(std::move(statusMaker_));
  }
  setMinimumWidth(std::max(RzToolbar1->sizeHint().width(), RzToolbar2->sizeHint().width()));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      SearchTargetComboBoxKeyDown(key->key(), key->modifiers());
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing asks nothing; a run still on the stack stops instead of walking on unseen.
  if (IsSearchRunning()) SearchAborted = true;
  QMainWindow::closeEvent(event);
}

void TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
  if (key == Qt::Key_Escape && IsSearchRunning()) SearchAborted = true;
}

void TMainForm::SearchTargetComboBoxKeyDown(int key, Qt::KeyboardModifiers /*shift*/) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) SearchButtonClick();
}

void TMainForm::SearchSubClick() {
  SearchSub->setChecked(!SearchSub->isChecked());
}

void TMainForm::GridLinesClick() {
  ResultListView->SetGridLines(!ResultListView->GridLines());
  GridLines1->setChecked(!GridLines1->isChecked());
  ShowGridLines1->setChecked(!ShowGridLines1->isChecked());
}

void TMainForm::ShowTool1Click() {
  Toolbar->setVisible(Toolbar->isHidden());
  RzToolbar3->setVisible(RzToolbar3->isHidden());
  ShowTool1->setChecked(!ShowTool1->isChecked());
}

void TMainForm::ShowStatusBar1Click() {
  StatusBar->setVisible(StatusBar->isHidden());
  ShowStatusBar1->setChecked(!ShowStatusBar1->isChecked());
}

void TMainForm::UpdateFailedArchivesButton() {
  const std::size_t count = failedArchives_.size();
  FailedArchivesButton->setVisible(count > 0);
  ShowFailedArchives1->setEnabled(count > 0);
  if (count > 0) {
    FailedArchivesButton->setText(tr("%1个压缩文档无法读取…").arg(static_cast<qulonglong>(count)));
  }
}

void TMainForm::ShowFailedArchives() {
  FailedArchivesDialog dialog(failedArchives_, this);
  dialog.exec();
}

}  // namespace orvalen
