// The settings file, and the window's options and histories it keeps between runs.
#include "ui/SettingsFile.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QToolBar>

#include <algorithm>
#include <string>
#include <utility>

#include "search/walk.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/PathComboBox.h"
#include "ui/ProgramFiles.h"
#include "ui/ReasonTexts.h"
#include "ui/ResultListView.h"
#include "ui/ResultModel.h"

namespace orvalen {

namespace {

constexpr char kFileName[] = "Orvalen.ini";
constexpr char kSection[] = "Orvalen";
constexpr char kFolderVariable[] = "ORVALEN_SETTINGS_DIR";

// Every key of the file: its name there and its value when missing or invalid. Texts default to
// empty. SaveSettings writes the histories first, then these keys in this order.
struct NumberKey {
  Setting key;
  const char* name;
  std::int32_t defaultValue;
};
constexpr NumberKey kNumberKeys[] = {
    {Setting::GridLines, "GridLines", 0},
    {Setting::SearchSubdirectories, "SearchSubdirectories", 1},
    {Setting::FileType, "FileType", 0},
    {Setting::SearchTarget, "SearchTarget", 0},
    {Setting::ToolBar, "ToolBar", 1},
    {Setting::StatusBar, "StatusBar", 1},
    {Setting::RegularExpression, "RegularExpression", 0},
    {Setting::MatchFullPath, "MatchFullPath", 0},
    {Setting::SearchNestedArchives, "SearchNestedArchives", 0},
    {Setting::NestedArchiveDepth, "NestedArchiveDepth", 1},
    {Setting::NestedArchiveLimitMB, "NestedArchiveLimitMB", 256},
    {Setting::UseIndex, "UseIndex", 0},
    {Setting::ShowEntrySize, "ShowEntrySize", 1},
    {Setting::ShowEntryModified, "ShowEntryModified", 1},
};
// Keys added after those: written after them, in this order.
struct TextKey {
  TextSetting key;
  const char* name;
  const char* defaultValue;
};
constexpr TextKey kTextKeys[] = {
    // How names archives store in a legacy code page are read: "auto" or an iconv name.
    {TextSetting::NameEncoding, "NameEncoding", "auto"},
};
struct HistoryKey {
  History history;
  const char* prefix;  // followed by one digit, 0 to 9
};
constexpr HistoryKey kHistoryKeyNames[] = {{History::LastFile, "LastFile"},
                                           {History::LastDir, "LastDir"}};

const NumberKey& NumberKeyFor(Setting key) {
  for (const NumberKey& entry : kNumberKeys) {
    if (entry.key == key) return entry;
  }
  Q_UNREACHABLE();
}

const TextKey& TextKeyFor(TextSetting key) {
  for (const TextKey& entry : kTextKeys) {
    if (entry.key == key) return entry;
  }
  Q_UNREACHABLE();
}

std::string HistoryKeyName(History history, int index) {
  for (const HistoryKey& entry : kHistoryKeyNames) {
    if (entry.history == history) return entry.prefix + std::to_string(index);
  }
  Q_UNREACHABLE();
}

// Writable means a file can be made there, whoever runs the program.
bool FolderIsWritable(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvalen-probe-XXXXXX")));
  return probe.open();
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SettingsLocation FindSettingsLocation(const QString& programFolder, const QString& userFolder) {
  const QString userFile = QDir(userFolder).filePath(QLatin1String(kFileName));
  // An installed program's folder belongs to the package manager, even when it could be written
  // (as root can): a file left there would outlive the package.
  if (IsInstalledProgram(programFolder)) return {userFile, userFile};
  const QString programFile = QDir(programFolder).filePath(QLatin1String(kFileName));
  if (FolderIsWritable(programFolder)) return {programFile, programFile};
  return {QFileInfo::exists(userFile) ? userFile : programFile, userFile};
}

SettingsLocation DefaultSettingsLocation() {
  const QString chosen = qEnvironmentVariable(kFolderVariable);
  return FindSettingsLocation(chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen,
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

TSettingsFile::TSettingsFile(SettingsLocation location) : location_(std::move(location)) {
  // Only a regular file is read: a pipe or a device of that name could block or never end.
  const QFileInfo info(location_.readPath);
  if (!info.isFile()) return;
  if (info.size() > kMaxFileBytes) {
    tooLarge_ = true;
    return;
  }
  QFile file(location_.readPath);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) {
    tooLarge_ = true;
    return;
  }
  ini_ =
      IniFile::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::int32_t TSettingsFile::ReadInteger(Setting key) const {
  const NumberKey& entry = NumberKeyFor(key);
  const std::optional<std::string> text = ini_.Get(kSection, entry.name);
  if (!text) return entry.defaultValue;
  return ParseIniInteger(*text).value_or(entry.defaultValue);
}

bool TSettingsFile::ReadFlag(Setting key) const {
  return ReadInteger(key) != 0;
}

QString TSettingsFile::ReadHistory(History history, int index) const {
  return FromUtf8(ini_.Get(kSection, HistoryKeyName(history, index)).value_or(std::string()));
}

QString TSettingsFile::ReadText(TextSetting key) const {
  const TextKey& entry = TextKeyFor(key);
  const std::string text = ini_.Get(kSection, entry.name).value_or(std::string());
  return FromUtf8(text.empty() ? std::string(entry.defaultValue) : text);
}

void TSettingsFile::WriteText(TextSetting key, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  ini_.Set(kSection, TextKeyFor(key).name,
           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TSettingsFile::WriteInteger(Setting key, std::int32_t value) {
  ini_.Set(kSection, NumberKeyFor(key).name, std::to_string(value));
}

void TSettingsFile::WriteFlag(Setting key, bool on) {
  WriteInteger(key, on ? 1 : 0);
}

void TSettingsFile::WriteHistory(History history, int index, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  ini_.Set(kSection, HistoryKeyName(history, index),
           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool TSettingsFile::Save(QString* error) {
  if (tooLarge_) {
    if (error != nullptr) {
      *error = QString::fromUtf8("文件太大，不像是设置文件，未作改动");
    }
    return false;
  }
  QDir().mkpath(QFileInfo(location_.writePath).absolutePath());
  const WriteResult result =
      WriteFileAtomically(QFile::encodeName(location_.writePath).toStdString(), ini_.Text());
  if (error != nullptr) {
    if (result.kind == WriteResult::kReadOnly) {
      *error = QString::fromUtf8("文件是只读的，未作改动");
    } else if (result.kind == WriteResult::kFailed) {
      *error = SystemErrorText(result.error);
    }
  }
  return result.kind == WriteResult::kWritten;
}

void TMainForm::RestoreSettings() {
  settings_ = std::make_unique<TSettingsFile>(DefaultSettingsLocation());
  // Empty keys are skipped and later ones still read, so the items close up.
  for (int i = 0; i < kHistoryKeys; ++i) {
    const QString pattern = settings_->ReadHistory(History::LastFile, i);
    if (!pattern.isEmpty()) FileNameComboBox->addItem(pattern);
    const QString folder = settings_->ReadHistory(History::LastDir, i);
    if (!folder.isEmpty()) PathNameComboBox->addItem(folder);
  }
  // Adding the first item also shows it; only the start folder starts filled.
  FileNameComboBox->setCurrentIndex(-1);
  FileNameComboBox->clearEditText();
  PathNameComboBox->setEditText(PathNameComboBox->count() > 0 ? PathNameComboBox->itemText(0)
                                                              : QString());
  ResultListView->SetGridLines(settings_->ReadFlag(Setting::GridLines));
  SearchSub->setChecked(settings_->ReadFlag(Setting::SearchSubdirectories));
  const bool toolbars = settings_->ReadFlag(Setting::ToolBar);
  ShowTool1->setChecked(toolbars);
  Toolbar->setVisible(toolbars);
  RzToolbar3->setVisible(toolbars);
  const bool statusBar = settings_->ReadFlag(Setting::StatusBar);
  ShowStatusBar1->setChecked(statusBar);
  StatusBar->setVisible(statusBar);
  ShowGridLines1->setChecked(ResultListView->GridLines());
  GridLines1->setChecked(ResultListView->GridLines());
  // A number outside the list leaves the selector with no selection.
  const auto select = [](QComboBox* box, std::int32_t index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  };
  select(FileTypeComboBox, settings_->ReadInteger(Setting::FileType));
  select(SearchTargetComboBox, settings_->ReadInteger(Setting::SearchTarget));
  SearchRegex->setChecked(settings_->ReadFlag(Setting::RegularExpression));
  SearchFullPath->setChecked(settings_->ReadFlag(Setting::MatchFullPath));
  SearchNested->setChecked(settings_->ReadFlag(Setting::SearchNestedArchives));
  // Out of range, the nearest value that is in range.
  NestedDepth = std::clamp(settings_->ReadInteger(Setting::NestedArchiveDepth), 1, kMaxNestedDepth);
  NestedLimitMB = std::clamp(settings_->ReadInteger(Setting::NestedArchiveLimitMB), 1, 1 << 20);
  SearchIndex->setChecked(settings_->ReadFlag(Setting::UseIndex));
  ShowEntryColumn(ResultListModel::kEntrySize, settings_->ReadFlag(Setting::ShowEntrySize));
  ShowEntryColumn(ResultListModel::kEntryModified, settings_->ReadFlag(Setting::ShowEntryModified));
  SetNameEncodingChoice(settings_->ReadText(TextSetting::NameEncoding));
}

void TMainForm::SaveSettings() {
  if (!settings_) return;
  // Only the lists are kept, never the edit texts: a folder never searched is forgotten.
  for (const auto& [history, box] :
       {std::pair<History, QComboBox*>{History::LastFile, FileNameComboBox},
        std::pair<History, QComboBox*>{History::LastDir, PathNameComboBox}}) {
    for (int i = 0; i < kHistoryKeys; ++i) {
      settings_->WriteHistory(history, i, i < box->count() ? box->itemText(i) : QString());
    }
  }
  settings_->WriteFlag(Setting::GridLines, ResultListView->GridLines());
  settings_->WriteFlag(Setting::SearchSubdirectories, SearchSub->isChecked());
  settings_->WriteInteger(Setting::FileType, FileTypeComboBox->currentIndex());
  settings_->WriteInteger(Setting::SearchTarget, SearchTargetComboBox->currentIndex());
  settings_->WriteFlag(Setting::ToolBar, ShowTool1->isChecked());
  settings_->WriteFlag(Setting::StatusBar, ShowStatusBar1->isChecked());
  settings_->WriteFlag(Setting::RegularExpression, SearchRegex->isChecked());
  settings_->WriteFlag(Setting::MatchFullPath, SearchFullPath->isChecked());
  settings_->WriteFlag(Setting::SearchNestedArchives, SearchNested->isChecked());
  settings_->WriteInteger(Setting::NestedArchiveDepth, NestedDepth);
  settings_->WriteInteger(Setting::NestedArchiveLimitMB, NestedLimitMB);
  settings_->WriteFlag(Setting::UseIndex, SearchIndex->isChecked());
  settings_->WriteFlag(Setting::ShowEntrySize, ShowEntrySize1->isChecked());
  settings_->WriteFlag(Setting::ShowEntryModified, ShowEntryModified1->isChecked());
  settings_->WriteText(TextSetting::NameEncoding, NameEncodingChoice());
  QString reason;
  if (!settings_->Save(&reason)) {
    // The window is going; the box stands alone.
    ShowMessageBox(nullptr,
                   QStringLiteral("Unable to write to %1\n%2").arg(settings_->WritePath(), reason),
                   QStringLiteral("Orvalen"), QMessageBox::Ok, QMessageBox::Critical);
  }
}

}  // namespace orvalen
