/*
 * Builds and refreshes the catalogue index from the command line. OpenIndex opens the index, at
 * its default path when none is given, and prints its notices and errors. UpdateIndex walks each
 * folder with a search whose name pattern no entry should have, so the walk writes every archive's
 * catalogue into the index. Meanwhile UpdateHooks counts archives and draws a progress line on
 * stderr. FinishIndexedWalk commits after each folder, and if that fails with the index damaged,
 * the index is reopened and the folder walked once more. After all folders the index is compacted
 * and committed a last time.
 */
#include "cli/index_commands.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "cli/messages.h"
#include "print/printer.h"

namespace orvalen::cli {

namespace {

constexpr int kExitDone = 0;
constexpr int kExitTrouble = 2;

// The message in the locale's language (cli/messages.h).
std::string Text(std::string_view english, std::initializer_list<std::string_view> args = {}) {
  return Message(MessageLanguageFromEnvironment(), english, args);
}

// Every line is prefixed with the program's name and passed through AppendTerminalSafe before it
// reaches stderr.
void Say(std::string_view text) {
  std::string line = "orvalen-find: ";
  AppendTerminalSafe(line, text);
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// Counts what an update does and shows it on a terminal, at most ten times a second.
class UpdateHooks final : public SearchHooks {
 public:
  explicit UpdateHooks(bool progress) : progress_(progress) {}

  void Status(const StatusEvent& event) override {
    // A reader's progress through one archive comes with a percentage; it is no new archive.
    if (event.kind == StatusEvent::Kind::kScanningArchive && event.percent < 0) {
      ++archives_;
      path_ = event.path;
    }
    Show(false);
  }
  void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view,
           const EntryDetails&) override {}
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    Clear();
    Say(std::string(path) + ": " + FailureText(MessageLanguageFromEnvironment(), failure));
  }

  // "\r\x1b[K" returns to the line's start and erases to its end, so the next message does not
  // land on the progress line. shown_ makes this do nothing when no line was drawn.
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    shown_ = false;
  }
  std::uint64_t Archives() const { return archives_; }

 private:
  // Nothing is drawn unless progress was asked for. With now false, drawing is skipped within 100
  // ms of the last one. The path is cut to 120 bytes before it is made terminal-safe.
  void Show(bool now) {
    if (!progress_) return;
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - last_ < std::chrono::milliseconds(100)) return;
    last_ = time;
    std::string line = "\r" + Text("%1 archives  ", {std::to_string(archives_)});
    AppendTerminalSafe(line, path_.substr(0, 120));
    line += "\x1b[K";
    std::fputs(line.c_str(), stderr);
    shown_ = true;
  }

  bool progress_;
  bool shown_ = false;
  std::uint64_t archives_ = 0;
  std::string path_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

// A notice is printed even when opening succeeds. A null result has already been reported, so
// callers only need to stop.
std::unique_ptr<CatalogueIndex> OpenIndex(const std::string& path, bool thorough) {
  IndexProblem error;
  IndexProblem notice;
  std::unique_ptr<CatalogueIndex> index = CatalogueIndex::Open(
      path.empty() ? CatalogueIndex::DefaultPath() : path, thorough, error, notice);
  const TextLanguage language = MessageLanguageFromEnvironment();
  if (notice) Say(IndexProblemText(language, notice));
  if (index == nullptr) Say(Text("cannot use the index: %1", {IndexProblemText(language, error)}));
  return index;
}

// With examined null, ForgetUnmet is skipped, as in the final commit after Compact. A damaged
// index is set aside here, which is what lets UpdateIndex reopen it.
bool FinishIndexedWalk(CatalogueIndex& index, const ArchiveFilter* examined) {
  if (examined != nullptr) index.ForgetUnmet(*examined);
  index.Commit();
  if (!index.Failure()) return true;
  const TextLanguage language = MessageLanguageFromEnvironment();
  Say(Text("index %1 failed: %2", {index.Path(), IndexReasonText(language, index.Failure())}));
  if (index.Damaged()) Say(IndexProblemText(language, index.SetAsideAfterFailure()));
  return false;
}

int UpdateIndex(const std::string& indexPath, const std::vector<std::string>& folders,
                const SearchSettings& base) {
  std::unique_ptr<CatalogueIndex> index = OpenIndex(indexPath, true);
  if (index == nullptr) return kExitTrouble;
  int status = kExitDone;
  // Progress is drawn only when stderr is a terminal.
  UpdateHooks hooks(::isatty(STDERR_FILENO) == 1);
  for (const std::string& folder : folders) {
    SearchSettings settings = base;
    settings.startFolder = folder;
    // A name no entry is expected to have: the catalogues are stored whole whatever the pattern,
    // and an unchanged archive then costs one lookup in the index.
    settings.namePattern = "\x01";
    settings.match = {};
    settings.folderTarget = false;
    std::string error;
    const std::optional<CompiledSearch> compiled = CompileSearch(settings, &error);
    if (!compiled) {
      Say(Text("cannot index %1: %2", {folder, error}));
      return kExitTrouble;
    }
    const ArchiveFilter examined = ExaminedBy(settings, *compiled);
    // A second walk once a damaged index has been set aside and made again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // This is set on every attempt because index may have been replaced by a reopened one.
      settings.catalogues = index.get();
      if (Failure failure; !index->BeginWalk(folder, failure)) {
        Say(Text("cannot index %1: %2",
                 {folder, FailureText(MessageLanguageFromEnvironment(), failure)}));
        // A failed folder marks the exit as trouble but the loop goes on to the next folder.
        status = kExitTrouble;
        break;
      }
      SearchCounters counters;
      const Failure failure = SearchFolder(settings, *compiled, hooks, counters);
      hooks.Clear();
      if (failure) {
        Say(Text("cannot index %1: %2",
                 {folder, FailureText(MessageLanguageFromEnvironment(), failure)}));
        status = kExitTrouble;
        break;
      }
      if (FinishIndexedWalk(*index, &examined)) break;
      // When the commit failed without damage there is nothing to retry. A second failure, or an
      // index that cannot be reopened, ends the whole update.
      if (!index->Damaged()) return kExitTrouble;
      index = OpenIndex(indexPath, true);
      if (index == nullptr || attempt > 0) return kExitTrouble;
    }
  }
  hooks.Clear();
  // Compact runs once after every folder, and its result is committed by FinishIndexedWalk without
  // a filter.
  index->Compact();
  if (!FinishIndexedWalk(*index, nullptr)) return kExitTrouble;
  return status;
}

}  // namespace orvalen::cli
