/*
 * Answers a search from the index alone. ListArchives loads, in path order, the stored archives
 * below the start folder that the query examines, and builds an id-sorted table that maps each id
 * back to its place. GiveEntries then reads entries in archive id order and passes them through a
 * collector. An archive's hits are given as they come when it is the next one in path order;
 * otherwise they are held in it until GiveBefore reaches it. Finish closes the last archive and
 * gives the rest, and every row passes through GiveRow, which pumps and records an abort.
 */
#include "index/answer.h"

#include <algorithm>

#include "index/statement.h"

namespace orvalen {

const char* const IndexAnswer::kArchivesSql =
    "SELECT path, id, size, mtime_ns, kind, problem, code_page FROM archives "
    "WHERE path >= ? AND path < ?";

IndexAnswer::IndexAnswer(const IndexQuery& query, const EntryMatcher& matcher, SearchHooks& hooks,
                         const std::string& typedStart, std::size_t realStartSize)
    : query_(query),
      matcher_(matcher),
      hooks_(hooks),
      typedStart_(typedStart),
      realStartSize_(realStartSize) {}

IndexAnswer::~IndexAnswer() = default;

int IndexAnswer::ListArchives(Statement& below) {
  while (below.Step()) {
    // The range bound makes every stored path begin with the real start, so cutting realStartSize_
    // bytes leaves the relative path: with a start of "/data/" (6), "/data/a.zip" becomes "a.zip".
    const std::string_view relative = below.BytesAt(0).substr(realStartSize_);
    const auto size = static_cast<std::uint64_t>(below.IntAt(2));
    if (!query_.examined(relative, size)) continue;
    Archive& archive = archives_.emplace_back();
    archive.id = below.IntAt(1);
    byId_.emplace_back(archive.id, archives_.size() - 1);
    // Paths are packed one after another; an archive's path runs from the previous archive's
    // pathEnd to its own, which is how RecordOf cuts it out.
    paths_ += relative;
    archive.pathEnd = paths_.size();
    archive.size = size;
    archive.modifiedNanos = below.IntAt(3);
    archive.isArchive = !below.BytesAt(4).empty();
    archive.problem = below.BytesAt(5);
    archive.codePage = below.BytesAt(6);
  }
  if (below.Code() != SQLITE_DONE) return below.Code();
  // Ids follow path order in an index as --update-index leaves it.
  if (!std::is_sorted(byId_.begin(), byId_.end())) std::sort(byId_.begin(), byId_.end());
  return SQLITE_DONE;
}

std::optional<std::size_t> IndexAnswer::PlaceOf(std::int64_t id) const {
  const auto found =
      std::lower_bound(byId_.begin(), byId_.end(), std::pair<std::int64_t, std::size_t>(id, 0));
  // An id not listed, such as one the query does not examine, has no place.
  if (found == byId_.end() || found->first != id) return std::nullopt;
  return found->second;
}

const std::shared_ptr<const ArchiveRecord>& IndexAnswer::RecordOf(std::size_t place) {
  Archive& archive = archives_[place];
  if (archive.record == nullptr) {
    auto record = std::make_shared<ArchiveRecord>();
    const std::size_t start = place == 0 ? 0 : archives_[place - 1].pathEnd;
    record->path = typedStart_ + paths_.substr(start, archive.pathEnd - start);
    const std::int64_t nanos = archive.modifiedNanos;
    // Floor division, so negative times keep a nonnegative remainder: -1500000000 ns gives -1 - 1
    // = -2 s and 500000000 ns.
    record->modified = nanos / 1000000000 - (nanos % 1000000000 < 0 ? 1 : 0);
    record->modifiedNanos = nanos - record->modified * 1000000000;
    record->size = archive.size;
    record->legacyCodePage = archive.codePage;
    archive.record = std::move(record);
  }
  return archive.record;
}

void IndexAnswer::GiveRow(const std::shared_ptr<const ArchiveRecord>& record,
                          std::string_view entry, const EntryDetails& details) {
  hooks_.Pump();
  if (hooks_.Aborted()) {
    aborted_ = true;
    return;
  }
  // The pump and abort check come first, so a row that keeps refuses still counts as a pump.
  if (query_.keeps && !query_.keeps(details)) return;
  hooks_.Row(record, entry, details);
}

void IndexAnswer::StartArchive(std::size_t place) {
  ++counts_.archivesScanned;
  if (!archives_[place].problem.empty()) {
    ++counts_.archivesFailed;
    hooks_.ArchiveFailed(RecordOf(place)->path, FailureKindOfKey(archives_[place].problem));
  }
}

void IndexAnswer::GiveBefore(std::int64_t id) {
  // Walks path order up to the first archive whose id is not below id, giving each one's held hits
  // and then freeing them.
  for (; next_ < archives_.size() && archives_[next_].id < id && !aborted_; ++next_) {
    Archive& archive = archives_[next_];
    if (PumpAndCheckAbort(hooks_)) {
      aborted_ = true;
      break;
    }
    StartArchive(next_);
    if (archive.held == nullptr) continue;
    for (std::size_t i = 0; i < archive.held->size() && !aborted_; ++i) {
      GiveRow(RecordOf(next_), archive.held->Path(i), archive.held->Details(i));
    }
    archive.held.reset();
  }
}

void IndexAnswer::EnterArchive(std::int64_t id) {
  CloseArchive();
  currentId_ = id;
  GiveBefore(id);
  const std::optional<std::size_t> place = PlaceOf(id);
  if (aborted_ || !place || !archives_[*place].isArchive) return;
  current_ = *place;
  // Only the archive next in path order can be given live; an earlier one has still to come, so
  // its hits wait in held.
  live_ = current_ == next_;
  if (live_) {
    StartArchive(current_);
    ++next_;
  } else if (!query_.folderTarget) {
    archives_[current_].held = std::make_unique<MatchList>();
  }
  if (query_.folderTarget) collector_.emplace(matcher_, true);
}

void IndexAnswer::CloseArchive() {
  if (current_ == kNone) return;
  if (query_.folderTarget) {
    // A folder search knows its folders only once all of the archive's entries have come.
    MatchList folders = collector_->Take();
    collector_.reset();
    if (live_) {
      for (std::size_t i = 0; i < folders.size() && !aborted_; ++i) {
        GiveRow(RecordOf(current_), folders.Path(i), folders.Details(i));
      }
    } else {
      archives_[current_].held = std::make_unique<MatchList>(std::move(folders));
    }
  }
  current_ = kNone;
}

int IndexAnswer::GiveEntries(Statement& entries) {
  if (!query_.folderTarget) collector_.emplace(matcher_, false);
  while (!aborted_ && entries.Step()) {
    const std::int64_t id = entries.IntAt(2);
    if (!anyRow_ || id != currentId_) {
      anyRow_ = true;
      EnterArchive(id);
    }
    // No current archive means the id is not listed, is not an archive, or an abort came: its
    // entries are skipped.
    if (current_ == kNone) continue;
    collector_->Add(entries.BytesAt(0), entries.IntAt(1) != 0);
    if (query_.folderTarget || !collector_->Hit()) continue;
    const EntryDetails details = query_.withDetails ? entries.DetailsAt(3) : EntryDetails{};
    if (live_) {
      GiveRow(RecordOf(current_), collector_->LastHit(), details);
    } else {
      archives_[current_].held->push_back(collector_->LastHit());
      archives_[current_].held->SetLastDetails(details);
    }
    collector_->ForgetHits();
  }
  return entries.Code();
}

void IndexAnswer::Finish() {
  CloseArchive();
  // INT64_MAX lets GiveBefore pass every archive not yet given, unless an abort stops it.
  GiveBefore(INT64_MAX);
}

}  // namespace orvalen
