/*
 * Keeps, for one walk below a start folder, the stored archives read from the index and the
 * entries of one query, so that lookups during the walk read nothing more from the database. Begin
 * fixes the start folder both as typed and as resolved; stored paths use the resolved form, and
 * the maps are keyed by the part below it. LoadArchives fills the known archives, Meet and
 * NoteStored mark those the walk reaches, and Unmet then names the ids left over. LoadCandidates
 * reads the query's entries once into flat storage that CandidatesOf slices by archive id; Begin
 * and ForgetCandidates drop that storage.
 */
#include "index/walk_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "index/statement.h"

namespace orvalen {

// Five one-character flags, then the pattern. The fixed-length prefix keeps the key non-empty and
// keeps two queries from running together.
std::string QueryKey(const CatalogueQuery& query) {
  const MatchOptions& m = query.match;
  std::string key = {query.folderTarget ? '1' : '0', query.withDetails ? '1' : '0',
                     static_cast<char>('0' + static_cast<int>(m.syntax)), m.wholePath ? '1' : '0',
                     m.caseSensitive ? '1' : '0'};
  key += query.pattern;
  return key;
}

const char* const WalkCache::kArchivesSql =
    "SELECT path, id, device, inode, size, mtime_ns, ctime_ns, kind, problem, listed, code_page "
    "FROM archives WHERE path >= ? AND path < ?";

// The typed start is kept as given, so walk paths can be matched by prefix without resolving each
// one.
bool WalkCache::Begin(std::string_view startFolder, Failure& error) {
  typedStart_ = WithTrailingSeparator(startFolder);
  // realpath resolves links and relative parts; when it fails, its errno becomes the failure.
  char* real = ::realpath(std::string(startFolder).c_str(), nullptr);
  if (real == nullptr) {
    error = Failure::System(errno);
    return false;
  }
  realStart_ = WithTrailingSeparator(real);
  std::free(real);
  // Everything kept for the previous start folder is dropped, since its keys are relative to that
  // folder.
  storedUnknown_.clear();
  knownLoaded_ = false;
  known_.clear();
  ForgetCandidates();
  return true;
}

// Needs a successful Begin, so that realStart_ ends in '/'. That '/' becomes '0', the next byte,
// which bounds every path with this prefix in byte order. For example, "/home/u/" gives
// "/home/u0".
std::string WalkCache::BelowEnd() const {
  std::string end = realStart_;
  end.back() = '/' + 1;
  return end;
}

// Swaps the typed prefix for the resolved one. For example, with "./x/" typed and "/home/u/x/"
// real, "./x/a.zip" becomes "/home/u/x/a.zip". Paths outside the start folder are returned
// unchanged.
std::string WalkCache::KeyOf(std::string_view walkPath) const {
  if (!walkPath.starts_with(typedStart_)) return std::string(walkPath);
  return realStart_ + std::string(walkPath.substr(typedStart_.size()));
}

WalkCache::KnownArchive* WalkCache::Known(std::string_view walkPath) {
  if (!walkPath.starts_with(typedStart_)) return nullptr;
  const auto found = known_.find(walkPath.substr(typedStart_.size()));
  return found == known_.end() ? nullptr : &found->second;
}

// Loaded() turns true even if stepping then fails. Each key strips realStart_, which relies on the
// statement being bound to [RealStart(), BelowEnd()) so that every path starts with it.
int WalkCache::LoadArchives(Statement& below) {
  knownLoaded_ = true;
  known_.clear();
  while (below.Step()) {
    KnownArchive& known = known_[std::string(below.BytesAt(0).substr(realStart_.size()))];
    known.id = below.IntAt(1);
    known.device = static_cast<std::uint64_t>(below.IntAt(2));
    known.inode = static_cast<std::uint64_t>(below.IntAt(3));
    known.size = static_cast<std::uint64_t>(below.IntAt(4));
    known.modifiedNanos = below.IntAt(5);
    known.changedNanos = below.IntAt(6);
    known.kind = below.BytesAt(7);
    known.problem = below.BytesAt(8);
    known.listed = below.IntAt(9) != 0;
    known.codePage = below.BytesAt(10);
  }
  return below.Code();
}

const WalkCache::KnownArchive* WalkCache::Meet(std::string_view walkPath) {
  KnownArchive* const known = Known(walkPath);
  if (known != nullptr) known->met = true;
  return known;
}

void WalkCache::NoteStored(std::string_view walkPath) {
  if (KnownArchive* known = Known(walkPath)) {
    known->met = true;
  } else if (walkPath.starts_with(typedStart_)) {
    storedUnknown_.emplace(walkPath.substr(typedStart_.size()));
  }
}

// Archives met or stored anew are skipped; examined decides by relative path and size which of the
// rest count as gone.
std::vector<std::int64_t> WalkCache::Unmet(const ArchiveFilter& examined) const {
  std::vector<std::int64_t> gone;
  for (const auto& [relative, known] : known_) {
    if (known.met || storedUnknown_.count(relative) != 0) continue;
    if (examined(relative, known.size)) gone.push_back(known.id);
  }
  return gone;
}

void WalkCache::ForgetCandidates() {
  candidates_.clear();
  candidatePaths_.clear();
  candidateRows_.clear();
  candidatesKey_.clear();
}

// Rows whose id (column 2) is not a known archive are skipped, with range left null meanwhile. A
// pointer into candidates_ stays valid as the map grows, because unordered_map does not move its
// elements. The rows of one archive must come together: a later run of the same id restarts its
// range. Earlier candidates are not cleared here.
int WalkCache::LoadCandidates(Statement& entries, const CatalogueQuery& query) {
  std::unordered_set<std::int64_t> ids;
  for (const auto& [key, known] : known_) ids.insert(known.id);
  std::pair<std::size_t, std::size_t>* range = nullptr;
  std::int64_t rangeId = 0;
  while (entries.Step()) {
    const std::int64_t id = entries.IntAt(2);
    if (range == nullptr || id != rangeId) {
      range = nullptr;
      rangeId = id;
      if (ids.count(id) == 0) continue;
      range = &candidates_[id];
      *range = {candidateRows_.size(), candidateRows_.size()};
    }
    if (range == nullptr) continue;
    candidatePaths_ += entries.BytesAt(0);
    candidateRows_.push_back({candidatePaths_.size(), entries.IntAt(1) != 0,
                              query.withDetails ? entries.DetailsAt(3) : EntryDetails{}});
    range->second = candidateRows_.size();
  }
  // The key is set only after a full read, so a partial read never satisfies HasCandidatesFor.
  if (entries.Code() == SQLITE_DONE) candidatesKey_ = QueryKey(query);
  return entries.Code();
}

// Row i's path starts where row i-1's path ends. For example, paths "a" and "bc" give ends 1 and
// 3, so the second row is candidatePaths_.substr(1, 2).
void WalkCache::CandidatesOf(std::int64_t id, std::vector<CatalogueEntry>& out) const {
  const auto candidates = candidates_.find(id);
  if (candidates == candidates_.end()) return;
  const auto [first, last] = candidates->second;
  out.reserve(last - first);
  std::size_t start = first == 0 ? 0 : candidateRows_[first - 1].pathEnd;
  for (std::size_t i = first; i < last; ++i) {
    const CandidateRow& row = candidateRows_[i];
    out.push_back({candidatePaths_.substr(start, row.pathEnd - start), row.isFolder, row.details});
    start = row.pathEnd;
  }
}

}  // namespace orvalen
