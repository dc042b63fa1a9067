/*
 * Detects an archive's kind from its file name and leading bytes, then lists the entries matching
 * a pattern through that kind's reader. The cached overload first tries to answer from a stored
 * catalogue by replaying its recorded entries through a fresh match collector. On a miss it reads
 * the archive with hooks that record every entry, and keeps the recording only when a replay
 * reproduces the reader's matches and details. A search with a non-automatic name encoding never
 * touches the cache, and an aborted search stores nothing.
 */
#include "search/archive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalen {

namespace {

// The walk's hooks, also recording every entry the reader meets.
class RecordingHooks final : public ForwardingHooks {
 public:
  explicit RecordingHooks(SearchHooks& hooks) : ForwardingHooks(hooks) {}

  // Always true, so the recording is requested for every entry the walk meets, not only for hits.
  bool WantsEntries() const override { return true; }
  void Entry(std::string_view path, bool isFolder) override {
    entries.push_back({std::string(path), isFolder, {}});
  }
  // Details belong to the most recently recorded entry; details arriving before any entry are
  // dropped.
  void Details(const EntryDetails& details) override {
    if (!entries.empty()) entries.back().details = details;
  }
  // Clears the whole recording, so entries met before the discard never reach the catalogue.
  void DiscardEntries() override { entries.clear(); }

  std::vector<CatalogueEntry> entries;
};

// Feeds the recorded entries, in recorded order, to a new collector and copies each stored entry's
// details onto it when it hits, so the result can stand in for a read.
MatchList Replay(const std::vector<CatalogueEntry>& entries, const EntryMatcher& pattern,
                 bool folderTarget) {
  MatchCollector collector(pattern, folderTarget);
  for (const CatalogueEntry& entry : entries) {
    collector.Add(entry.path, entry.isFolder);
    if (collector.Hit()) collector.SetDetails(entry.details);
  }
  return collector.Take();
}

bool SameDetails(const EntryDetails& a, const EntryDetails& b) {
  // A null method and an empty method both read as the same empty text here, so null-ness is
  // compared separately on the next line.
  const auto method = [](const char* m) { return std::string_view(m == nullptr ? "" : m); };
  return a.size == b.size && a.packed == b.packed && a.modified == b.modified &&
         a.modifiedNanos == b.modifiedNanos && a.encryption == b.encryption &&
         (a.method == nullptr) == (b.method == nullptr) && method(a.method) == method(b.method);
}

// Whether a replay gives the reader's answer: the same hits with the same details.
bool SameAnswer(const MatchList& replayed, const MatchList& read) {
  // Lists that differ as lists fail at once; otherwise the details are compared index by index.
  if (!(replayed == read)) return false;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!SameDetails(replayed.Details(i), read.Details(i))) return false;
  }
  return true;
}

}  // namespace

// The name picks a candidate kind and the signature check confirms it; a failed read or an unknown
// name gives kNone.
ArchiveKind DetectArchiveKind(const ArchiveFile& file, std::string_view fileName) {
  const ArchiveKindInfo* info = FindKind(KindOfFileName(fileName));
  if (info == nullptr) return ArchiveKind::kNone;
  std::array<char, kSignatureHeadSize> head{};
  // Reads at most kSignatureHeadSize bytes; a file shorter than that passes only its own length,
  // so a 10-byte file gives a 10-byte view.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), head.size()));
  if (!file.ReadAt(0, head.data(), want)) return ArchiveKind::kNone;
  return info->signature(file, std::string_view(head.data(), want)) ? info->kind
                                                                    : ArchiveKind::kNone;
}

// The path serves both to open the file and as the name for detection.
ArchiveKind DetectArchiveKind(const std::string& path) {
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  if (!file.IsOpen()) return ArchiveKind::kNone;
  return DetectArchiveKind(file, path);
}

ArchiveScan ListArchiveMatches(const EntryMatcher& pattern, const ArchiveFile& file,
                               std::string_view fileName, bool folderTarget, SearchHooks& hooks,
                               const NameEncoding& encoding) {
  ArchiveScan scan;
  scan.kind = DetectArchiveKind(file, fileName);
  const ArchiveKindInfo* info = FindKind(scan.kind);
  // A file of no known kind returns a scan holding only kNone.
  if (info == nullptr) return scan;
  ReadOutcome outcome = info->reader(file, pattern, folderTarget, hooks, encoding);
  scan.matches = std::move(outcome.matches);
  scan.failure = outcome.problem;
  scan.legacyCodePage = std::move(outcome.legacyCodePage);
  return scan;
}

std::optional<ArchiveScan> StoredArchiveMatches(CatalogueCache& cache,
                                                const ArchiveIdentity& identity,
                                                const EntryMatcher& matcher,
                                                const CatalogueQuery& query,
                                                const NameEncoding& encoding) {
  // Non-automatic encodings return nullopt, so the caller reads the archive itself.
  if (!encoding.IsAuto()) return std::nullopt;
  StoredCatalogue stored;
  // A missing entry or one not marked listed means the archive must be read.
  if (!cache.Find(identity, query, stored) || !stored.listed) return std::nullopt;
  // An empty stored kind means kNone; a kind name that is not recognised gives nullopt and forces
  // a read.
  const std::optional<ArchiveKind> kind =
      stored.kind.empty() ? ArchiveKind::kNone : KindFromName(stored.kind);
  if (!kind) return std::nullopt;
  ArchiveScan scan;
  scan.kind = *kind;
  // Only a known kind is replayed; kNone keeps empty matches.
  if (scan.kind != ArchiveKind::kNone) {
    scan.matches = Replay(stored.entries, matcher, query.folderTarget);
  }
  scan.failure = FailureKindOfKey(stored.problem);
  scan.legacyCodePage = std::move(stored.legacyCodePage);
  return scan;
}

ArchiveScan ListArchiveMatches(CatalogueCache& cache, const ArchiveIdentity& identity,
                               const EntryMatcher& pattern, const CatalogueQuery& query,
                               const ArchiveFile& file, std::string_view fileName,
                               SearchHooks& hooks, const NameEncoding& encoding) {
  const bool folderTarget = query.folderTarget;
  if (!encoding.IsAuto()) {
    return ListArchiveMatches(pattern, file, fileName, folderTarget, hooks, encoding);
  }
  if (std::optional<ArchiveScan> answered =
          StoredArchiveMatches(cache, identity, pattern, query, encoding)) {
    return std::move(*answered);
  }
  ArchiveScan scan;
  StoredCatalogue stored;
  scan.kind = DetectArchiveKind(file, fileName);
  const ArchiveKindInfo* info = FindKind(scan.kind);
  if (info == nullptr) {
    // A file of no known kind is still stored, with a default catalogue.
    cache.Store(identity, stored);
    return scan;
  }
  // Forwards to the caller's hooks while recording.
  RecordingHooks recording(hooks);
  ReadOutcome outcome = info->reader(file, pattern, folderTarget, recording, encoding);
  // A catalogue listed only in part (the search was stopped) is not kept.
  if (!hooks.Aborted()) {
    stored.kind = info->name;
    stored.problem = FailureKey(outcome.problem);
    stored.legacyCodePage = outcome.legacyCodePage;
    // Kept only when the recording answers this search as the reader did; otherwise the archive
    // is marked to be read every time.
    stored.listed = SameAnswer(Replay(recording.entries, pattern, folderTarget), outcome.matches);
    // Entries are kept only when the replay check passed.
    if (stored.listed) stored.entries = std::move(recording.entries);
    cache.Store(identity, stored);
  }
  scan.matches = std::move(outcome.matches);
  scan.failure = outcome.problem;
  scan.legacyCodePage = std::move(outcome.legacyCodePage);
  return scan;
}

ArchiveScan ListArchiveMatches(std::string_view pattern, const std::string& path, bool folderTarget,
                               SearchHooks& hooks, const NameEncoding& encoding) {
  Failure error;
  const ArchiveFile file = ArchiveFile::Open(path, &error);
  // An open failure is reported through the scan's failure, with no kind detected.
  if (!file.IsOpen()) {
    ArchiveScan scan;
    scan.failure = error;
    return scan;
  }
  // The pattern text is matched as a glob on entry names.
  return ListArchiveMatches(NameGlobMatcher(pattern), file, path, folderTarget, hooks, encoding);
}

}  // namespace orvalen
