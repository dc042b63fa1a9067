// The search command: its run state, the walk's hooks into the window, and the input histories.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "index/catalogue_index.h"
#include "print/summary.h"
#include "search/kinds.h"
#include "search/rows.h"
#include "ui/KindWords.h"
#include "ui/Language.h"
#include "ui/MainUnit.h"
#include "ui/MessageBox.h"
#include "ui/PathComboBox.h"
#include "ui/ReasonTexts.h"
#include "ui/ResultModel.h"

namespace orvalen {

namespace {

constexpr int kAllocBy = 10000;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The walk's status in the window's words.
QString StatusText(const StatusEvent& status) {
  const char* word = status.kind == StatusEvent::Kind::kSearchingFolder
                         ? QT_TRANSLATE_NOOP("orvalen::TMainForm", "正在搜索  ")
                         : QT_TRANSLATE_NOOP("orvalen::TMainForm", "正在扫描  ");
  QString text = QCoreApplication::translate(kFormContext, word);
  text += FromUtf8(status.path);
  if (status.percent >= 0) text += QStringLiteral("  %1%").arg(status.percent);
  return text;
}

// What a warning about the index is about: its kind and reason with their values, but not the
// step that met it, so the same reason met at another step is the same problem.
std::string ProblemKey(const IndexProblem& problem) {
  // Opening and using the file are told apart as before: SQLite's codes are shared.
  const bool run = problem.step != IndexStep::kNone;
  return std::to_string(static_cast<int>(problem.kind)) + ' ' +
         std::to_string(static_cast<int>(problem.cause)) + ' ' + (run ? "r " : "o ") +
         std::to_string(problem.error) + ' ' + std::to_string(problem.sqliteCode) + ' ' +
         std::to_string(problem.layout) + ' ' + problem.path + '\0' + problem.check;
}

}  // namespace

void TMainForm::WarnAboutIndex(const std::string& indexPath, const IndexProblem& problem,
                               const QString& text) {
  if (!indexProblemsTold_.insert(indexPath + '\0' + ProblemKey(problem)).second) return;
  ShowMessageBox(this, QCoreApplication::translate("orvalen::TMainForm", "索引：") + text,
                 QStringLiteral("Orvalen"), QMessageBox::Ok, QMessageBox::Warning);
}

// The catalogue index for a run, ready for its walk; null when it can't be used (the run then
// reads every archive, as without it).
std::unique_ptr<CatalogueIndex> TMainForm::OpenRunIndex(const std::string& startFolder) {
  const std::string path = CatalogueIndex::DefaultPath();
  IndexProblem error;
  IndexProblem notice;
  std::unique_ptr<CatalogueIndex> index = CatalogueIndex::Open(path, false, error, notice);
  if (notice) WarnAboutIndex(path, notice, IndexProblemText(notice));
  if (index == nullptr) {
    WarnAboutIndex(path, error, IndexProblemText(error));
    return nullptr;
  }
  if (Failure unreachable; !index->BeginWalk(startFolder, unreachable)) return nullptr;
  return index;
}

// The walk's view of the window. The window answers at every turn of its event loop, a few
// milliseconds apart. What it shows (new rows, the status text) changes less often: repainting
// costs more than a turn, and a view lays out all its rows again after rows are added. So rows
// and texts gather between two hand-overs, spaced at least a few turns apart and at least a few
// times what the last hand-over cost.
class WindowSearchHooks final : public SearchHooks {
 public:
  explicit WindowSearchHooks(TMainForm& form) : form_(form) { clock_.start(); }
  WindowSearchHooks(const WindowSearchHooks&) = delete;
  WindowSearchHooks& operator=(const WindowSearchHooks&) = delete;

  void Pump() override {
    const qint64 interval = std::chrono::nanoseconds(form_.pumpInterval_).count();
    if (interval > 0 && ++callsSinceReading_ < callsPerReading_) return;
    callsSinceReading_ = 0;
    const qint64 now = clock_.nsecsElapsed();
    AdjustReadings(now - lastReading_, interval);
    lastReading_ = now;
    if (now - lastTurn_ < interval) return;
    // With no interval every pumping point is a turn that shows everything.
    const bool show =
        interval == 0 || now - lastShown_ >= std::max(kTurnsPerShow * interval, showDelay_);
    if (show) Flush();
    QCoreApplication::processEvents();
    lastTurn_ = clock_.nsecsElapsed();
    if (show) {
      showDelay_ = std::min(kShowCostFactor * (lastTurn_ - now), kMaxShowDelay);
      lastShown_ = lastTurn_;
    }
  }

  bool Aborted() const override { return form_.SearchAborted; }

  void Status(const StatusEvent& event) override {
    status_ = event;
    statusPath_.assign(event.path);
    status_.path = statusPath_;
    statusPending_ = true;
  }

  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    const int icon = form_.typeIconCache_.TypeIconIndex(TypeIconKey(entry, form_.FolderTarget));
    form_.resultRows_->AddRow(archive, entry, details, icon);
  }

  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    form_.failedArchives_.push_back({FromUtf8(path), FailureReasonText(failure), failure});
    failuresPending_ = true;
  }

  // Hands what gathered to the window.
  void Flush() {
    form_.resultRows_->FlushPendingRows();
    if (statusPending_) form_.StatusBar->showMessage(StatusText(status_));
    statusPending_ = false;
    if (failuresPending_) form_.UpdateFailedArchivesButton();
    failuresPending_ = false;
  }

  // At the end of a walk: every row and failure; a status text still waiting is dropped, as the
  // summary takes its place.
  void Finish() {
    statusPending_ = false;
    Flush();
  }

 private:
  // Reading the clock costs more than the work between most pumping points, but a pumping
  // point may also follow slow work. So the clock is read every so many points, that number kept
  // where a few readings fall in one interval.
  void AdjustReadings(qint64 sinceLastReading, qint64 interval) {
    if (sinceLastReading < interval / 8) {
      callsPerReading_ = std::min(callsPerReading_ * 2, kMaxCallsPerReading);
    } else if (sinceLastReading > interval / 2) {
      callsPerReading_ = std::max(callsPerReading_ / 2, 1);
    }
  }

  static constexpr int kMaxCallsPerReading = 1024;
  static constexpr qint64 kTurnsPerShow = 8;
  static constexpr qint64 kShowCostFactor = 4;
  static constexpr qint64 kMaxShowDelay = 250'000'000;  // ns

  TMainForm& form_;
  QElapsedTimer clock_;  // times below are nanoseconds on this clock
  qint64 lastReading_ = 0;
  qint64 lastTurn_ = 0;
  qint64 lastShown_ = 0;
  qint64 showDelay_ = 0;
  int callsPerReading_ = 1;
  int callsSinceReading_ = 0;
  StatusEvent status_;
  std::string statusPath_;  // what status_.path shows
  bool statusPending_ = false;
  bool failuresPending_ = false;
};

void TMainForm::SearchButtonClick() {
  if (FileNameComboBox->currentText().isEmpty()) return;
  if (PathNameComboBox->currentText().isEmpty()) return;
  SearchSettings settings;
  const QString typedFolder = PathNameComboBox->currentText();
  settings.startFolder = WithTrailingSeparator(typedFolder.toStdString());
  settings.namePattern = FileNameComboBox->currentText().toStdString();
  if (SearchRegex->isChecked()) settings.match.syntax = PatternSyntax::kRegex;
  settings.match.wholePath = SearchFullPath->isChecked();
  settings.folderTarget = SearchTargetComboBox->currentIndex() == 1;
  // With no kind chosen the pattern would be "*.", which names no archive: examine nothing.
  settings.archivePatterns = CandidatePatterns(KindsOfFileType(FileTypeComboBox->currentIndex()));
  settings.includeSubfolders = SearchSub->isChecked();
  settings.nameEncoding = ChosenNameEncoding();
  // Archives are read ahead on one thread per processor; the rows still arrive in walk order.
  settings.readerThreads = DefaultReaderThreads();
  if (SearchNested->isChecked()) {
    settings.nestedDepth = NestedDepth;
    settings.nestedLimit = static_cast<std::uint64_t>(NestedLimitMB) << 20;
  }
  // Compiled before anything changes: a bad expression is told and nothing starts. During a run
  // the inputs are locked, so an abort press always gets this far.
  std::string patternError;
  const std::optional<CompiledSearch> compiled = CompileSearch(settings, &patternError);
  if (!compiled) {
    ShowMessageBox(this, tr("正则表达式无效，搜索没有开始：\n\n") + FromUtf8(patternError),
                   QStringLiteral("Orvalen"), QMessageBox::Ok, QMessageBox::Warning);
    FileNameComboBox->setFocus();
    return;
  }
  SetSearchControlsEnabled(false);
  if (IsSearchRunning()) {
    // An abort press, nested in the pumping of the run in progress.
    SearchAborted = true;
    ShowSearchLook();
    SearchButtonTag = 0;
  } else {
    StatusBar->clearMessage();
    SearchAborted = false;
    SearchButtonTag = 1;
    SetUiText(Search1, TextRole::kText, kFormContext, QT_TR_NOOP("中止"));
    SetUiText(SearchButton, TextRole::kText, kFormContext, QT_TR_NOOP("中止"));
    SearchButton->setIcon(Image1->Glyph());
    AttachSearchMenu(false);  // the subfolder mark stays as it was at the start
    RunCounters = SearchCounters{};
    failedArchives_.clear();
    UpdateFailedArchivesButton();
    ClearAllClick();
    resultRows_->Reserve(kAllocBy);
  }

  FolderTarget = settings.folderTarget;
  // Not for an abort press: the run it stops has its own.
  std::unique_ptr<CatalogueIndex> index;
  // The index holds no inner archives: a nested search reads every archive itself.
  if (SearchIndex->isChecked() && settings.nestedDepth == 0 && SearchButtonTag == 1) {
    index = OpenRunIndex(settings.startFolder);
    settings.catalogues = index.get();
  }
  WindowSearchHooks hooks(*this);
  const Failure startFailure = SearchFolder(settings, *compiled, hooks, RunCounters);
  if (index != nullptr) {
    // Only a whole walk tells which archives are gone.
    if (!startFailure && !SearchAborted) index->ForgetUnmet(ExaminedBy(settings, *compiled));
    index->Commit();
    if (const IndexProblem failure = index->Failure()) {
      QString text = IndexReasonText(failure);
      if (index->Damaged()) text += '\n' + IndexProblemText(index->SetAsideAfterFailure());
      WarnAboutIndex(index->Path(), failure, text);
    }
  }
  hooks.Finish();

  // End steps.
  SearchAborted = true;
  ShowSearchLook();
  SetUiText(Search1, TextRole::kText, kFormContext, QT_TR_NOOP("搜索"));
  AttachSearchMenu(true);
  ShowRunSummary();
  PushHistory(FileNameComboBox);
  PushHistory(PathNameComboBox);
  SetSearchControlsEnabled(true);
  // A start folder that could not be listed searched nothing: the summary alone would read as a
  // clean result.
  if (startFailure) {
    ShowMessageBox(this,
                   tr("无法搜索 %1：\n\n%2").arg(typedFolder, FailureReasonText(startFailure)),
                   QStringLiteral("Orvalen"), QMessageBox::Ok, QMessageBox::Warning);
  }
}

void TMainForm::ShowSearchLook() {
  SearchButton->setIcon(Image2->Glyph());
  SetUiText(SearchButton, TextRole::kText, kFormContext, QT_TR_NOOP("搜索"));
}

void TMainForm::ShowRunSummary() {
  summaryFileType_ = FileTypeComboBox->currentIndex();
  ShowStatusText([this] { return SummaryText(); });
}

QString TMainForm::SummaryText() const {
  // Worded as orvalen-find words it, in the window's language, naming the kind as the selector
  // shows it.
  const TextLanguage language =
      CurrentUiLanguage() == UiLanguage::kEnglish ? TextLanguage::kEnglish : TextLanguage::kChinese;
  const std::optional<std::string> kind = SummaryWordOfSelectorItem(summaryFileType_);
  return FromUtf8(CompletionSummary(
      RunCounters.archivesScanned, kind ? std::optional<std::string_view>(*kind) : std::nullopt,
      static_cast<std::uint64_t>(resultRows_->rowCount()), RunCounters.archivesFailed,
      RunCounters.archivesSkipped, language));
}

void TMainForm::ShowStatusText(std::function<QString()> make) {
  statusMaker_ = std::move(make);
  shownStatus_ = statusMaker_();
  StatusBar->showMessage(shownStatus_);
}

void TMainForm::SetSearchControlsEnabled(bool enabled) {
  for (QAction* item : {ClearAll1, SelectFolder1, CleanHistory1}) item->setEnabled(enabled);
  for (QToolButton* button : {ClearAll, BtnClean, SelDirButton, BtnSelectDirectory}) {
    button->setEnabled(enabled);
  }
  for (QComboBox* box : {SearchTargetComboBox, FileNameComboBox, FileTypeComboBox,
                         static_cast<QComboBox*>(PathNameComboBox)}) {
    box->setEnabled(enabled);
  }
}

void TMainForm::PushHistory(QComboBox* box) {
  const QString text = box->currentText();
  int found = -1;
  for (int i = 0; i < box->count(); ++i) {
    if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    box->insertItem(0, text);
  } else if (found > 0) {
    const QString stored = box->itemText(found);
    box->removeItem(found);
    box->insertItem(0, stored);
  }
  // A text typed in another case gives way to the form the list keeps.
  box->setCurrentIndex(0);
  box->setEditText(box->itemText(0));
}

}  // namespace orvalen
