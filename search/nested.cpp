#include "search/nested.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "search/archive.h"
#include "search/kinds.h"

namespace orvalen {

namespace {

using InnerList = std::vector<std::pair<std::string, std::optional<StoredBytes>>>;

// The hooks a reader gets while it lists one archive: the walk's own, plus the status text of a
// reader that has to read the whole file, which says how far it has come, plus, in a nested
// search, the entries that may be archives themselves.
class ScanHooks final : public ForwardingHooks {
 public:
  ScanHooks(SearchHooks& hooks, const std::string& path, const ArchiveSearcher* nested)
      : ForwardingHooks(hooks), path_(path), nested_(nested) {}

  void Progress(std::uint64_t done, std::uint64_t total) override {
    const std::uint64_t percent =
        total == 0 ? 100 : std::min<std::uint64_t>(done, total) * 100 / total;
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    Next().Status(StatusEvent::Archive(path_, static_cast<int>(percent)));
  }
  bool WantsInnerArchives() const override { return nested_ != nullptr; }
  bool IsInnerArchiveName(std::string_view name) const override {
    return nested_->IsCandidate(name);
  }
  void InnerArchive(std::string_view path, const StoredBytes* stored) override {
    inner.emplace_back(std::string(path),
                       stored != nullptr ? std::optional<StoredBytes>(*stored) : std::nullopt);
  }

  InnerList inner;

 private:
  const std::string& path_;
  const ArchiveSearcher* nested_;
  std::uint64_t shownPercent_ = 0;
};

// Only "\" separates here (core's LastComponent also splits at ":").
std::string_view InnerFileName(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// One archive of the chain being searched.
struct ArchiveSearcher::Level {
  std::shared_ptr<const ArchiveRecord> record;  // the archive file's, for every row
  std::string chain;                            // for the status text and failures
  std::string prefix;                           // before the paths of its hits: "" or "b.zip\\"
  int depthLeft = 0;
  std::uint64_t budget = 0;  // bytes the archives below may still unpack to, all together
  bool failed = false;       // counted as an archive that could not be read

  Level Inner(std::string_view path, std::uint64_t unpacked) const {
    std::string innerChain = InnerArchiveChain(chain, path);
    std::string innerPrefix = prefix + std::string(path) + std::string(kInnerArchiveMark);
    return {record,
            std::move(innerChain),
            std::move(innerPrefix),
            depthLeft - 1,
            budget - std::min(budget, unpacked),
            false};
  }
};

ArchiveSearcher::ArchiveSearcher(const SearchSettings& settings, const EntryMatcher& matcher,
                                 SearchHooks& hooks, SearchCounters& counters)
    : settings_(settings),
      hooks_(hooks),
      counters_(counters),
      matcher_(matcher),
      ownPatterns_(settings.archivePatterns.begin(), settings.archivePatterns.end()),
      archivePatterns_(ownPatterns_) {}

ArchiveSearcher::ArchiveSearcher(const SearchSettings& settings, const CompiledSearch& compiled,
                                 SearchHooks& hooks, SearchCounters& counters)
    : settings_(settings),
      hooks_(hooks),
      counters_(counters),
      matcher_(*compiled.matcher),
      archivePatterns_(compiled.archivePatterns) {}

bool ArchiveSearcher::IsCandidate(std::string_view name) const {
  for (const NamePattern& p : archivePatterns_) {
    if (p.Matches(name)) return true;  // folds the name's case itself
  }
  return false;
}

ArchiveSearcher::Level ArchiveSearcher::TopLevel(const ArchiveFile& file,
                                                 const std::string& path) const {
  auto record = std::make_shared<ArchiveRecord>();
  record->path = path;
  record->modified = file.ModifiedSeconds();
  record->modifiedNanos = file.ModifiedNanos();
  record->size = file.Size();
  return {std::move(record), path, "", std::clamp(settings_.nestedDepth, 0, kMaxNestedDepth),
          settings_.nestedLimit};
}

ArchiveIdentity ArchiveSearcher::IdentityOf(const ArchiveFile& file,
                                            const std::string& path) const {
  return {path,
          file.Device(),
          file.Inode(),
          file.Size(),
          file.ModifiedSeconds() * 1000000000 + file.ModifiedNanos(),
          file.ChangedNanos()};
}

CatalogueQuery ArchiveSearcher::Query() const {
  return {settings_.namePattern, settings_.match, settings_.folderTarget,
          settings_.NeedsHitDetails()};
}

void ArchiveSearcher::Search(const ArchiveFile& file, std::string_view name,
                             const std::string& path) {
  Level level = TopLevel(file, path);
  SearchLevel(file, name, level);
}

bool ArchiveSearcher::SearchStored(const ArchiveFile& file, const std::string& path) {
  // The store keeps no inner archives.
  if (settings_.catalogues == nullptr || !file.IsKnown() || settings_.nestedDepth > 0) return false;
  const std::optional<ArchiveScan> scan = StoredArchiveMatches(
      *settings_.catalogues, IdentityOf(file, path), matcher_, Query(), settings_.nameEncoding);
  if (!scan) return false;
  Level level = TopLevel(file, path);
  Report(*scan, level);
  return true;
}

void ArchiveSearcher::SearchLevel(const ArchiveFile& file, std::string_view name, Level& level) {
  const bool inner = !level.prefix.empty();
  if (inner) hooks_.Status(StatusEvent::Archive(level.chain));
  ScanHooks scanHooks(hooks_, level.chain, level.depthLeft > 0 ? this : nullptr);
  ArchiveScan scan;
  if (!inner && level.depthLeft == 0 && settings_.catalogues != nullptr) {
    scan = ListArchiveMatches(*settings_.catalogues, IdentityOf(file, level.chain), matcher_,
                              Query(), file, name, scanHooks, settings_.nameEncoding);
  } else {
    scan = ListArchiveMatches(matcher_, file, name, settings_.folderTarget, scanHooks,
                              settings_.nameEncoding);
  }
  // An inner entry named like an archive that is none is only a file.
  if (inner && scan.kind == ArchiveKind::kNone) return;
  if (inner) {
    ++counters_.archivesScanned;
    ++counters_.innerArchivesScanned;
  }
  Report(scan, level);
  if (!scanHooks.inner.empty() && !hooks_.Aborted()) {
    SearchInside(file, scan.kind, scan.legacyCodePage, level, scanHooks.inner);
  }
}

void ArchiveSearcher::Report(const ArchiveScan& scan, Level& level) {
  const bool inner = !level.prefix.empty();
  // Extraction finds the archive file's entries again by their listed names.
  if (!inner && !scan.legacyCodePage.empty()) {
    auto record = std::make_shared<ArchiveRecord>(*level.record);
    record->legacyCodePage = scan.legacyCodePage;
    level.record = std::move(record);
  }
  if (scan.failure) {
    CountFailed(level);
    hooks_.ArchiveFailed(level.chain, scan.failure);
  }
  std::string entry;
  const EntryFilters& entryFilters = settings_.entryFilters;
  const bool filtered = !entryFilters.Empty();
  for (std::size_t i = 0; i < scan.matches.size(); ++i) {
    if (PumpAndCheckAbort(hooks_)) return;
    if (filtered && !entryFilters.Keeps(scan.matches.Details(i), settings_.folderTarget)) continue;
    if (inner) {
      entry.assign(level.prefix);
      entry += scan.matches.Path(i);
      hooks_.Row(level.record, entry, scan.matches.Details(i));
    } else {
      hooks_.Row(level.record, scan.matches.Path(i), scan.matches.Details(i));
    }
  }
}

void ArchiveSearcher::SearchInside(const ArchiveFile& file, ArchiveKind kind,
                                   std::string_view legacyCodePage, Level& level,
                                   const InnerList& inner) {
  std::vector<std::string> toUnpack;
  for (const auto& [path, stored] : inner) {
    if (PumpAndCheckAbort(hooks_)) return;
    if (!stored) {
      toUnpack.push_back(path);
      continue;
    }
    // In place: the window costs no memory, so no limit applies.
    const ArchiveFile window = ArchiveFile::Window(file, stored->offset, stored->size);
    Level below = level.Inner(path, 0);
    if (!window.IsOpen()) {
      InnerFailed(below.chain, FailureKind::kDamaged);
      continue;
    }
    SearchLevel(window, InnerFileName(path), below);
  }
  if (toUnpack.empty() || hooks_.Aborted()) return;
  const ArchiveKindInfo* info = FindKind(kind);
  if (info == nullptr || !info->unpack) {
    for (const std::string& path : toUnpack)
      InnerFailed(level.Inner(path, 0).chain, FailureKind::kInnerNotUnpackable);
    return;
  }
  UnpackLimits limits;
  limits.maxBytes = level.budget;
  limits.holderBytes = file.Size();
  const FailureKind problem = UnpackEntries(
      file, *info->unpack, toUnpack, limits, hooks_,
      [&](std::string_view path, const ArchiveFile& unpacked, FailureKind why) {
        Level below = level.Inner(path, unpacked.Size());
        if (why != FailureKind::kNone) {
          InnerFailed(below.chain, why);
        } else if (!hooks_.Aborted()) {
          SearchLevel(unpacked, InnerFileName(path), below);
        }
      },
      legacyCodePage);
  if (problem != FailureKind::kNone) {
    CountFailed(level);
    hooks_.ArchiveFailed(level.chain, Failure::InnerUnpackFailed(problem));
  }
}

// Once per archive, however many of its problems are named.
void ArchiveSearcher::CountFailed(Level& level) {
  if (level.failed) return;
  level.failed = true;
  ++counters_.archivesFailed;
  if (!level.prefix.empty()) ++counters_.innerArchivesFailed;
}

// An entry that may be an archive and could not be looked into: counted as an archive scanned,
// since what it is can't be known.
void ArchiveSearcher::InnerFailed(const std::string& chain, const Failure& reason) {
  ++counters_.archivesScanned;
  ++counters_.innerArchivesScanned;
  ++counters_.archivesFailed;
  ++counters_.innerArchivesFailed;
  hooks_.ArchiveFailed(chain, reason);
}

std::string InnerArchiveChain(std::string_view outer, std::string_view innerPath) {
  std::string chain(outer);
  chain += kInnerArchiveMark;
  chain += innerPath;
  return chain;
}

}  // namespace orvalen
