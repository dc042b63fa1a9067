#include "index/catalogue_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/text.h"
#include "index/answer.h"
#include "index/narrowing.h"
#include "index/schema.h"
#include "index/statement.h"

namespace orvalen {

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyRetryMs = 20;
constexpr int kStoresPerCommit = 256;
constexpr auto kCommitInterval = std::chrono::seconds(1);
// A change time no file has.
constexpr std::int64_t kNeverChanged = INT64_MIN;

// ASCII-lowered copy of a text or blob, for narrowing folder searches.
void FoldFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  const std::string folded =
      AsciiLowered(std::string_view(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(n)));
  sqlite3_result_blob(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Makes the missing folders of path's parent, each 0700.
bool MakeParentFolders(const std::string& path, IndexProblem& error) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = {.kind = IndexProblemKind::kFolderNotMade, .path = folder, .error = errno};
      return false;
    }
  }
  return true;
}

// Moves an unusable index aside, with the journal files that belong to it.
IndexProblem SetAside(const std::string& path, const IndexProblem& why) {
  IndexProblem notice = why;
  notice.cause = why.kind;
  notice.path = path;
  notice.aside = path + ".broken";
  if (::rename(path.c_str(), notice.aside.c_str()) == 0) {
    notice.kind = IndexProblemKind::kSetAside;
  } else {
    notice.kind = IndexProblemKind::kNotSetAside;
    notice.error = errno;
  }
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  return notice;
}

}  // namespace

CatalogueIndex::CatalogueIndex(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

CatalogueIndex::~CatalogueIndex() {
  Commit();
  statements_.clear();
  entriesQuery_.reset();
  sqlite3_close_v2(db_);
}

Statement& CatalogueIndex::Cached(const char* sql) {
  std::unique_ptr<Statement>& statement = statements_[sql];
  if (statement == nullptr) statement = std::make_unique<Statement>(db_, sql);
  return *statement;
}

std::string CatalogueIndex::DefaultPath() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/orvalen/index.sqlite";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/orvalen/index.sqlite";
  return {};
}

std::unique_ptr<CatalogueIndex> CatalogueIndex::Open(const std::string& path, bool thorough,
                                                     IndexProblem& error, IndexProblem& notice) {
  if (path.empty()) {
    error = {.kind = IndexProblemKind::kNoLocation};
    return nullptr;
  }
  if (!MakeParentFolders(path, error)) return nullptr;
  // SQLite answers "busy" at once, without waiting, while another process turns a new index to
  // WAL or recovers one: such an answer is tried again for as long as the busy timeout.
  int busyRetries = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Created here, not by SQLite, so that it is private from the start; SQLite gives its
    // journal files the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      error = {.kind = IndexProblemKind::kNotOpened, .path = path, .error = errno};
      return nullptr;
    }
    ::close(fd);
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    if (code != SQLITE_OK) {
      error = {.kind = IndexProblemKind::kSqlite, .path = path, .sqliteCode = code};
      sqlite3_close_v2(db);
      return nullptr;
    }
    IndexProblem why;
    bool busy = false;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const schema::Readiness readiness = schema::Prepare(db, thorough, why, busy);
    if (readiness == schema::Readiness::kReady) {
      sqlite3_create_function_v2(db, "orvalen_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 FoldFunction, nullptr, nullptr, nullptr);
      return std::unique_ptr<CatalogueIndex>(new CatalogueIndex(path, db));
    }
    sqlite3_close_v2(db);
    if (readiness == schema::Readiness::kFailed && busy &&
        busyRetries * kBusyRetryMs < kBusyTimeoutMs) {
      ++busyRetries;
      ::usleep(kBusyRetryMs * 1000);
      --attempt;
      continue;
    }
    if (readiness == schema::Readiness::kFailed || attempt > 0) {
      error = why;
      error.path = path;
      return nullptr;
    }
    if (readiness == schema::Readiness::kOutdated) {
      // Our own cache, in a layout no longer read: nothing in it is lost by making it again.
      notice = why;
      notice.path = path;
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = {.kind = IndexProblemKind::kNotOpened, .path = path, .error = errno};
        return nullptr;
      }
      ::unlink((path + "-wal").c_str());
      ::unlink((path + "-shm").c_str());
      continue;
    }
    notice = SetAside(path, why);
  }
  return nullptr;
}

bool CatalogueIndex::Exec(const char* sql, IndexStep step) {
  if (failure_) return false;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(code, step);
  return code == SQLITE_OK;
}

void CatalogueIndex::Fail(int code, IndexStep step) {
  if (failure_) return;
  failure_ = {.kind = IndexProblemKind::kSqlite, .step = step, .path = path_, .sqliteCode = code};
  damaged_ = IsDamage(code);
  if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
}

IndexProblem CatalogueIndex::SetAsideAfterFailure() {
  statements_.clear();
  entriesQuery_.reset();
  const IndexProblem why = failure_;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
  return SetAside(path_, why);
}

bool CatalogueIndex::BeginWalk(std::string_view startFolder, orvalen::Failure& error) {
  return walk_.Begin(startFolder, error);
}

Statement& CatalogueIndex::EntriesStatement(const CatalogueQuery& query, bool oneArchive,
                                            bool withDetails) {
  const std::string key =
      std::string{oneArchive ? '1' : '0', withDetails ? '1' : '0'} + QueryKey(query);
  if (entriesQuery_ == nullptr || key != entriesQueryKey_) {
    const Narrowing narrowing = NarrowingFor(query.pattern, query.match, query.folderTarget);
    std::string sql;
    if (oneArchive) {
      // The archive's row is read with its entries, in one statement, so they are of one state
      // of the index: no row when the archive was replaced meanwhile, one row without an entry
      // when none passes.
      sql = "SELECT e.path, e.is_folder, a.id, " + std::string(schema::kDetailColumns) +
            " FROM archives a LEFT JOIN entries e "
            "ON e.archive = a.id AND " +
            narrowing.where +
            " WHERE a.id = ? AND a.device = ? AND a.inode = ? AND a.size = ? AND a.mtime_ns = ? "
            "AND a.ctime_ns = ? ORDER BY e.seq";
    } else {
      sql = "SELECT e.path, e.is_folder, e.archive" +
            (withDetails ? ", " + std::string(schema::kDetailColumns) : std::string()) +
            " FROM entries e WHERE " + narrowing.where + " ORDER BY e.archive, e.seq";
    }
    entriesQuery_ = std::make_unique<Statement>(db_, sql);
    entriesQueryKey_ = key;
    entriesValues_ = narrowing.values;
  }
  entriesQuery_->Reset();
  for (const std::string& value : entriesValues_) entriesQuery_->Blob(value);
  return *entriesQuery_;
}

Statement& CatalogueIndex::BelowStart(const char* sql) {
  return Cached(sql).Reset().Blob(walk_.RealStart()).Blob(walk_.BelowEnd());
}

bool CatalogueIndex::LoadArchives() {
  Statement& below = BelowStart(WalkCache::kArchivesSql);
  const int code = walk_.LoadArchives(below);
  below.Reset();
  if (code != SQLITE_DONE) {
    Fail(code, IndexStep::kListingArchives);
    return false;
  }
  return true;
}

void CatalogueIndex::EndRead(bool ownTransaction) {
  if (ownTransaction) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

bool CatalogueIndex::LoadKnown(const CatalogueQuery& query) {
  walk_.ForgetCandidates();
  // One read of the index for both, so the candidates are those of the archives listed.
  const bool ownTransaction = !inTransaction_;
  if (ownTransaction && !Exec("BEGIN", IndexStep::kBeginningRead)) return false;
  const auto finish = [&](bool ok) {
    EndRead(ownTransaction);
    return ok;
  };
  if (!LoadArchives()) return finish(false);
  if (!NarrowingFor(query.pattern, query.match, query.folderTarget).selective) return finish(true);
  Statement& entries = EntriesStatement(query, false, query.withDetails);
  if (const int code = walk_.LoadCandidates(entries, query); code != SQLITE_DONE) {
    Fail(code, IndexStep::kReadingCatalogues);
    return finish(false);
  }
  entries.Reset();
  return finish(true);
}

bool CatalogueIndex::Find(const ArchiveIdentity& archive, const CatalogueQuery& query,
                          StoredCatalogue& out) {
  if (failure_) return false;
  if (!walk_.Loaded() && !LoadKnown(query)) return false;
  const WalkCache::KnownArchive* const knownHere = walk_.Meet(archive.path);
  if (knownHere == nullptr) return false;
  const WalkCache::KnownArchive& known = *knownHere;
  if (known.device != archive.device || known.inode != archive.inode ||
      known.size != archive.size || known.modifiedNanos != archive.modifiedNanos ||
      known.changedNanos != archive.changedNanos) {
    return false;
  }
  out.kind = known.kind;
  out.problem = known.problem;
  out.listed = known.listed;
  out.legacyCodePage = known.codePage;
  out.entries.clear();
  if (walk_.HasCandidatesFor(query)) {
    walk_.CandidatesOf(known.id, out.entries);
  } else {
    Statement& entries = EntriesStatement(query, true);
    entries.Int(known.id)
        .Int(static_cast<std::int64_t>(known.device))
        .Int(static_cast<std::int64_t>(known.inode))
        .Int(static_cast<std::int64_t>(known.size))
        .Int(known.modifiedNanos)
        .Int(known.changedNanos);
    bool rowSeen = false;
    while (entries.Step()) {
      rowSeen = true;
      if (entries.IsNull(0)) continue;
      out.entries.push_back(
          {std::string(entries.BytesAt(0)), entries.IntAt(1) != 0, entries.DetailsAt(3)});
    }
    if (entries.Code() != SQLITE_DONE) {
      Fail(entries.Code(), IndexStep::kReadingCatalogue);
      return false;
    }
    // Replaced since the walk began (by another process): read again.
    if (!rowSeen) return false;
  }
  if (out.listed) ++answered_;
  return true;
}

void CatalogueIndex::Store(const ArchiveIdentity& archive, const StoredCatalogue& catalogue) {
  const std::string key = walk_.KeyOf(archive.path);
  walk_.NoteStored(archive.path);
  if (failure_) return;
  if (!inTransaction_) {
    const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Another process holding the index for longer than the busy timeout: this archive is
    // simply not kept this time.
    if ((code & 0xFF) == SQLITE_BUSY) return;
    if (code != SQLITE_OK) return Fail(code, IndexStep::kStartingToWrite);
    inTransaction_ = true;
    transactionStart_ = std::chrono::steady_clock::now();
  }
  Statement& old = Cached("SELECT id FROM archives WHERE path = ?");
  old.Reset().Blob(key);
  if (old.Step()) {
    const std::int64_t oldId = old.IntAt(0);
    old.Reset();
    Statement& drop = Cached("DELETE FROM entries WHERE archive = ?");
    drop.Reset().Int(oldId);
    drop.Step();
    if (drop.Code() != SQLITE_DONE) return Fail(drop.Code(), IndexStep::kReplacingCatalogue);
    Statement& dropArchive = Cached("DELETE FROM archives WHERE id = ?");
    dropArchive.Reset().Int(oldId);
    dropArchive.Step();
    if (dropArchive.Code() != SQLITE_DONE)
      return Fail(dropArchive.Code(), IndexStep::kReplacingCatalogue);
  } else if (old.Code() != SQLITE_DONE) {
    return Fail(old.Code(), IndexStep::kFindingArchive);
  }
  Statement& next = Cached("SELECT coalesce(max(id), 0) + 1 FROM archives");
  next.Reset();
  if (!next.Step()) return Fail(next.Code(), IndexStep::kStoringArchive);
  const std::int64_t id = next.IntAt(0);
  next.Reset();
  Statement& insert = Cached(
      "INSERT INTO archives(path, id, device, inode, size, mtime_ns, ctime_ns, kind, problem, "
      "listed, code_page) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // A file changed within the clock's resolution of the moment it was read could change again
  // without a new time: it is kept with a change time nothing has, so the next run reads it.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t nowNanos = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const bool recent =
      nowNanos - std::max(archive.modifiedNanos, archive.changedNanos) < trustAfterNanos_;
  insert.Reset()
      .Blob(key)
      .Int(id)
      .Int(static_cast<std::int64_t>(archive.device))
      .Int(static_cast<std::int64_t>(archive.inode))
      .Int(static_cast<std::int64_t>(archive.size))
      .Int(archive.modifiedNanos)
      .Int(recent ? kNeverChanged : archive.changedNanos)
      .Text(catalogue.kind)
      .Text(catalogue.problem)
      .Int(catalogue.listed ? 1 : 0)
      .Text(catalogue.legacyCodePage);
  insert.Step();
  if (insert.Code() != SQLITE_DONE) return Fail(insert.Code(), IndexStep::kStoringArchive);
  Statement& entry = Cached(
      "INSERT INTO entries(archive, seq, path, is_folder, name_key, ext_key, size, packed, mtime, "
      "mtime_nanos, encrypted, method) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::int64_t seq = 0;
  std::string extension;
  for (const CatalogueEntry& e : catalogue.entries) {
    const std::string name = NameKey(e.path);
    entry.Reset().Int(id).Int(seq++).Blob(e.path).Int(e.isFolder ? 1 : 0).Blob(name);
    if (ExtensionKey(name, extension)) {
      entry.Blob(extension);
    } else {
      entry.Null();
    }
    entry.Details(e.details).Step();
    if (entry.Code() != SQLITE_DONE) return Fail(entry.Code(), IndexStep::kStoringCatalogue);
  }
  ++stored_;
  if (++pendingStores_ >= kStoresPerCommit ||
      std::chrono::steady_clock::now() - transactionStart_ >= kCommitInterval) {
    Commit();
  }
}

void CatalogueIndex::Commit() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  pendingStores_ = 0;
  const int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    inTransaction_ = true;  // rolled back by Fail
    Fail(code, IndexStep::kWriting);
  }
}

bool CatalogueIndex::IdsInPathOrder() {
  Statement ids(db_, "SELECT id FROM archives");
  std::int64_t before = 0;
  bool ordered = true;
  while (ordered && ids.Step()) {
    ordered = ids.IntAt(0) > before;
    before = ids.IntAt(0);
  }
  return ordered;
}

void CatalogueIndex::Compact() {
  Commit();
  if (failure_) return;
  // VACUUM copies tables and their indexes together, page by page in turn; made after it, each
  // index is one run of pages. Another process writing for longer than the busy timeout leaves
  // the file as it is: sound, only slower to read.
  const auto run = [this](const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return true;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if ((code & 0xFF) != SQLITE_BUSY && (code & 0xFF) != SQLITE_LOCKED)
      Fail(code, IndexStep::kCompacting);
    return false;
  };
  if (!run(("BEGIN IMMEDIATE;" + std::string(schema::kDropIndexes) + "COMMIT;").c_str())) return;
  // Left as they were when another process holds the file meanwhile: answers then hold back the
  // archives that come out of turn, and the indexes are still made again below.
  if (!IdsInPathOrder()) {
    run(("BEGIN IMMEDIATE;" + schema::Renumbering() + "COMMIT;").c_str());
  }
  const bool vacuumed = run("VACUUM");
  const bool indexed =
      run(("BEGIN IMMEDIATE;" + std::string(schema::kIndexes) + "COMMIT;").c_str());
  if (!indexed || !vacuumed) return;
  // The rewritten pages go back into the file itself, and the journal is emptied.
  sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

void CatalogueIndex::ForgetUnmet(const ArchiveFilter& examined) {
  if (failure_ || walk_.RealStart().empty()) return;
  // What was stored below the start folder when the walk began (read now when it met nothing),
  // less what it met; archives it stored anew were met.
  if (!walk_.Loaded() && !LoadArchives()) return;
  const std::vector<std::int64_t> gone = walk_.Unmet(examined);
  if (gone.empty()) return;
  if (!inTransaction_) {
    if (!Exec("BEGIN IMMEDIATE", IndexStep::kBeginningWrite)) return;
    inTransaction_ = true;
    transactionStart_ = std::chrono::steady_clock::now();
  }
  Statement& dropEntries = Cached("DELETE FROM entries WHERE archive = ?");
  Statement& dropArchive = Cached("DELETE FROM archives WHERE id = ?");
  for (const std::int64_t id : gone) {
    dropEntries.Reset().Int(id).Step();
    if (dropEntries.Code() != SQLITE_DONE)
      return Fail(dropEntries.Code(), IndexStep::kForgettingArchives);
    dropArchive.Reset().Int(id).Step();
    if (dropArchive.Code() != SQLITE_DONE)
      return Fail(dropArchive.Code(), IndexStep::kForgettingArchives);
  }
  Commit();
}

IndexAnswerCounts CatalogueIndex::Answer(const IndexQuery& query, SearchHooks& hooks,
                                         orvalen::Failure& startFailure) {
  if (!BeginWalk(query.startFolder, startFailure)) return {};
  if (failure_) return {};
  const std::unique_ptr<EntryMatcher> matcher =
      CompileEntryMatcher(query.namePattern, query.match, nullptr);
  if (matcher == nullptr) {
    startFailure = FailureKind::kBadPattern;
    return {};
  }
  IndexAnswer answer(query, *matcher, hooks, walk_.TypedStart(), walk_.RealStart().size());
  // The archives and their entries as of one state of the index.
  const bool ownTransaction = !inTransaction_;
  if (ownTransaction && !Exec("BEGIN", IndexStep::kBeginningRead)) return answer.Counts();
  Statement& below = BelowStart(IndexAnswer::kArchivesSql);
  if (const int code = answer.ListArchives(below); code != SQLITE_DONE) {
    Fail(code, IndexStep::kListingArchives);
    EndRead(ownTransaction);
    return answer.Counts();
  }
  below.Reset();
  Statement& entries = EntriesStatement({query.namePattern, query.match, query.folderTarget}, false,
                                        query.withDetails);
  const int code = answer.GiveEntries(entries);
  entries.Reset();
  EndRead(ownTransaction);
  if (code != SQLITE_DONE && code != SQLITE_ROW) {
    Fail(code, IndexStep::kReadingCatalogues);
    return answer.Counts();
  }
  answer.Finish();
  return answer.Counts();
}

}  // namespace orvalen
