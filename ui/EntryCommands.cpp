// 打开条目, 解压到… and the entry columns' menu. Extraction itself is extract/'s: this file asks
// the user what it needs (a folder, a password, whether to replace a file) and says what failed.
#include "ui/EntryCommands.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

#include <map>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/temp_folder.h"
#include "search/rows.h"
#include "ui/FolderChooser.h"
#include "ui/Language.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/ReasonTexts.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"
#include "ui/ShellCommands.h"

namespace orvalen {

namespace {

PasswordAnswerer& Answerer() {
  static PasswordAnswerer answerer;
  return answerer;
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Why an entry was not extracted, in the window's words: the reason's own text where it names
// something more than the status (a size, a path, the file system's error).
QString ReasonText(const ExtractOutcome& outcome) {
  QString text;
  switch (outcome.status) {
    case ExtractStatus::kExtracted:
      return {};
    case ExtractStatus::kNotFound:
      text = QCoreApplication::translate("orvalen::TMainForm", "压缩文档中没有这个条目");
      break;
    case ExtractStatus::kUnsafeName:
      text = QCoreApplication::translate("orvalen::TMainForm",
                                         "名称不安全（绝对路径或含有“..”），未解压");
      break;
    case ExtractStatus::kNotAFile:
      text = QCoreApplication::translate("orvalen::TMainForm", "这是链接或特殊文件，未解压");
      break;
    case ExtractStatus::kNameClash:
      text = QCoreApplication::translate("orvalen::TMainForm",
                                         "与另一个条目同名（或只差大小写），未解压");
      break;
    case ExtractStatus::kExists:
      text = QCoreApplication::translate("orvalen::TMainForm",
                                         "目标文件夹中已有同名文件，已保留原文件");
      break;
    case ExtractStatus::kPasswordNeeded:
      text = QCoreApplication::translate("orvalen::TMainForm", "条目已加密，没有输入密码");
      break;
    case ExtractStatus::kWrongPassword:
      text = QCoreApplication::translate("orvalen::TMainForm", "密码不正确");
      break;
    case ExtractStatus::kUnsupported:
      text = QCoreApplication::translate("orvalen::TMainForm", "无法解压这种压缩文档或压缩方法");
      break;
    case ExtractStatus::kTooLarge:
      text = QCoreApplication::translate("orvalen::TMainForm",
                                         "条目太大（可能是压缩炸弹），或磁盘空间不足");
      break;
    case ExtractStatus::kWriteFailed:
      text = QCoreApplication::translate("orvalen::TMainForm", "写入失败，未留下不完整的文件");
      break;
    case ExtractStatus::kUnreadable:
      text = QCoreApplication::translate("orvalen::TMainForm", "无法读取压缩文档或条目的数据");
      break;
    case ExtractStatus::kAborted:
      text = QCoreApplication::translate("orvalen::TMainForm", "已中止");
      break;
  }
  const QString closer = ExtractReasonText(outcome);
  return closer.isEmpty() ? text : closer;
}

QString FailureText(std::string_view archive, const ExtractOutcome& outcome) {
  return QCoreApplication::translate("orvalen::TMainForm", "压缩文档：%1\n条目：%2\n原因：%3")
      .arg(FromUtf8(archive), FromUtf8(outcome.entry), ReasonText(outcome));
}

}  // namespace

std::optional<QString> AskPassword(QWidget* owner, const QString& prompt) {
  if (Answerer()) return Answerer()(prompt);
  bool ok = false;
  const QString password =
      QInputDialog::getText(owner, QCoreApplication::translate("orvalen::TMainForm", "输入密码"),
                            prompt, QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return password;
}

void SetPasswordAnswerer(PasswordAnswerer answerer) {
  Answerer() = std::move(answerer);
}

void TMainForm::BuildEntryCommands() {
  OpenEntry1 = new QAction(this);
  OpenEntry1->setObjectName(QStringLiteral("OpenEntry1"));
  SetUiText(OpenEntry1, TextRole::kText, kFormContext, QT_TR_NOOP("打开条目(&N)"));
  OpenEntry1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // Enter opens the entry only while the list has the focus: in the input boxes it searches.
  OpenEntry1->setShortcutContext(Qt::WidgetShortcut);
  ResultListView->addAction(OpenEntry1);
  ExtractTo1 = new QAction(this);
  ExtractTo1->setObjectName(QStringLiteral("ExtractTo1"));
  SetUiText(ExtractTo1, TextRole::kText, kFormContext, QT_TR_NOOP("解压到(&X)…"));
  QAction* first = PopupMenu3->actions().value(1);  // after 打开压缩文档
  PopupMenu3->insertActions(first, {OpenEntry1, ExtractTo1});
  connect(OpenEntry1, &QAction::triggered, this, [this] { OpenEntry1Click(); });
  connect(ExtractTo1, &QAction::triggered, this, [this] { ExtractTo1Click(); });

  // The header's own menu shows or hides the entry's columns.
  ColumnsMenu = new QMenu(this);
  ColumnsMenu->setObjectName(QStringLiteral("ColumnsMenu"));
  const auto columnItem = [this](const char* name, int column) {
    auto* item = ColumnsMenu->addAction(
        resultRows_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    item->setChecked(true);
    connect(item, &QAction::toggled, this,
            [this, column](bool shown) { ShowEntryColumn(column, shown); });
    return item;
  };
  ShowEntrySize1 = columnItem("ShowEntrySize1", ResultListModel::kEntrySize);
  ShowEntryModified1 = columnItem("ShowEntryModified1", ResultListModel::kEntryModified);
  QHeaderView* header = ResultListView->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          [this, header](const QPoint& at) { ColumnsMenu->popup(header->mapToGlobal(at)); });
}

void TMainForm::ShowEntryColumn(int column, bool shown) {
  ResultListView->ShowColumn(column, shown);
  QAction* item = column == ResultListModel::kEntrySize ? ShowEntrySize1 : ShowEntryModified1;
  if (item->isChecked() != shown) item->setChecked(shown);
}

void TMainForm::UpdateEntryCommands(int selected) {
  OpenEntry1->setEnabled(selected > 0);
  ExtractTo1->setEnabled(selected > 0);
}

// The callbacks every extraction of the window uses: the window stays alive, the user gives
// the password and decides on a file that is there already.
ExtractCallbacks TMainForm::EntryExtractCallbacks() {
  ExtractCallbacks callbacks;
  callbacks.pump = [] { QApplication::processEvents(); };
  callbacks.password = [this](const PasswordRequest& request) -> std::optional<std::string> {
    QString prompt = tr("条目“%1”已加密（%2）。\n请输入密码：")
                         .arg(FromUtf8(request.entry), FromUtf8(request.archivePath));
    if (request.attempt > 0) prompt.prepend(tr("密码不正确。\n"));
    const std::optional<QString> answer = AskPassword(this, prompt);
    if (!answer) return std::nullopt;
    return answer->toStdString();
  };
  callbacks.overwrite = [this](const std::string& path) {
    return ShowMessageBox(this, tr("“%1”已经存在。\n要替换它吗？").arg(FromUtf8(path)), tr("解压"),
                          QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Question) == QMessageBox::Yes;
  };
  return callbacks;
}

void TMainForm::OpenEntry1Click() {
  const int row = OpenRow();
  if (row < 0) return;
  const ArchiveRecord& record = resultRows_->Archive(row);
  const std::string archive = record.path;
  const std::string entry(resultRows_->Entry(row));
  const auto fail = [&](const QString& reason) {
    ShowMessageBox(this,
                   tr("无法打开条目。\n压缩文档：%1\n条目：%2\n原因：%3")
                       .arg(FromUtf8(archive), FromUtf8(entry), reason),
                   tr("打开条目"), QMessageBox::Ok, QMessageBox::Warning);
  };
  if (!openedEntries_) openedEntries_ = std::make_unique<PrivateTempFolder>();
  std::string error;
  const std::optional<std::string> folder = openedEntries_->NewSubfolder(&error);
  if (!folder) {
    fail(FromUtf8(error));
    return;
  }
  ExtractOptions options;
  options.keepFolders = false;
  // The entry is found by its stored name read in the code page the listing read it in.
  options.decodeName = LegacyNameDecoder(record.legacyCodePage);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<ExtractOutcome> outcomes =
      ExtractEntries(archive, {entry}, *folder, options, EntryExtractCallbacks());
  QApplication::restoreOverrideCursor();
  for (const ExtractOutcome& outcome : outcomes) {
    if (outcome.status != ExtractStatus::kExtracted) {
      fail(ReasonText(outcome));
      return;
    }
  }
  // A file opens as itself; a folder hit brings its folder, which opens in the file manager.
  QString opened;
  for (const ExtractOutcome& outcome : outcomes) {
    if (outcome.entry == entry) opened = FromUtf8(outcome.path);
  }
  if (opened.isEmpty()) opened = FromUtf8(*folder) + '/' + FromUtf8(RowName(entry));
  if (!QFileInfo::exists(opened)) {
    fail(ReasonText(ExtractOutcome{entry, ExtractStatus::kNotFound, {}, {}, {}}));
    return;
  }
  ShellOpenFile(opened);
}

void TMainForm::ExtractTo1Click() {
  const std::vector<int> rows = SelectedResultRows();
  if (rows.empty()) return;
  const std::optional<QString> chosen = BrowseForFolder(this, tr("解压到"), lastExtractFolder_);
  if (!chosen) return;
  lastExtractFolder_ = *chosen;
  // One extraction per archive, its entries in the list's order.
  std::vector<std::string> archives;
  std::map<std::string, std::vector<std::string>> entries;
  std::map<std::string, std::string> codePages;
  for (const int row : rows) {
    const ArchiveRecord& record = resultRows_->Archive(row);
    auto [at, added] = entries.try_emplace(record.path);
    if (added) {
      archives.push_back(record.path);
      codePages[record.path] = record.legacyCodePage;
    }
    at->second.emplace_back(resultRows_->Entry(row));
  }
  const std::string destination = QFile::encodeName(*chosen).toStdString();
  QStringList failures;
  int written = 0;
  const ExtractCallbacks callbacks = EntryExtractCallbacks();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const std::string& archive : archives) {
    ExtractOptions options;
    options.decodeName = LegacyNameDecoder(codePages[archive]);
    for (const ExtractOutcome& outcome :
         ExtractEntries(archive, entries[archive], destination, options, callbacks)) {
      if (outcome.status == ExtractStatus::kExtracted) {
        ++written;
      } else {
        failures << FailureText(archive, outcome);
      }
    }
  }
  QApplication::restoreOverrideCursor();
  ShowStatusText([this, written, folder = QDir::toNativeSeparators(*chosen)] {
    return tr("已解压 %1 个条目到 %2").arg(written).arg(folder);
  });
  if (failures.isEmpty()) return;
  constexpr int kShownFailures = 10;
  QString text = tr("有 %1 个条目没有解压：\n\n").arg(failures.size());
  text += failures.mid(0, kShownFailures).join(QStringLiteral("\n\n"));
  if (failures.size() > kShownFailures) text += QStringLiteral("\n\n…");
  ShowMessageBox(this, text, tr("解压到"), QMessageBox::Ok, QMessageBox::Warning);
}

}  // namespace orvalen
