#include "index/catalogue_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "core/text.h"
#include "index/narrowing.h"
#include "readers/matches.h"

namespace orvalen {

namespace {

// "ORVL": tells our index from any other SQLite file.
constexpr int kApplicationId = 0x4F52564C;
// The layout below; an index of another layout is made again.
constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 10000;
constexpr int kBusyRetryMs = 20;
constexpr int kStoresPerCommit = 256;
constexpr auto kCommitInterval = std::chrono::seconds(1);
// A change time no file has.
constexpr std::int64_t kNeverChanged = INT64_MIN;

// Paths are blobs: file names need not be UTF-8, and blobs compare byte by byte. The detail
// columns of entries stay empty until the readers report sizes and times.
constexpr const char* kSchema = R"(
CREATE TABLE archives(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  ctime_ns INTEGER NOT NULL,
  kind TEXT NOT NULL,
  problem TEXT NOT NULL,
  listed INTEGER NOT NULL,
  code_page TEXT NOT NULL);
CREATE TABLE entries(
  archive INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  path BLOB NOT NULL,
  is_folder INTEGER NOT NULL,
  name_key BLOB NOT NULL,
  ext_key BLOB,
  size INTEGER,
  packed_size INTEGER,
  mtime_ns INTEGER,
  PRIMARY KEY(archive, seq)) WITHOUT ROWID;
CREATE INDEX entries_by_name ON entries(name_key);
CREATE INDEX entries_by_extension ON entries(ext_key);
)";

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// ASCII-lowered copy of a text or blob, for narrowing folder searches.
void FoldFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  const std::string folded =
      AsciiLowered(std::string_view(bytes == nullptr ? "" : bytes, static_cast<std::size_t>(n)));
  sqlite3_result_blob(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Makes the missing folders of path's parent, each 0700.
bool MakeParentFolders(const std::string& path, std::string& error) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

class CatalogueIndex::Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    code_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return code_ == SQLITE_OK || code_ == SQLITE_ROW || code_ == SQLITE_DONE; }
  int Code() const { return code_; }
  Statement& Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    next_ = 1;
    return *this;
  }
  Statement& Blob(std::string_view value) {
    sqlite3_bind_blob(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Text(std::string_view value) {
    sqlite3_bind_text(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Int(std::int64_t value) {
    sqlite3_bind_int64(stmt_, next_++, value);
    return *this;
  }
  Statement& Null() {
    sqlite3_bind_null(stmt_, next_++);
    return *this;
  }
  // True while there is a row; Code() tells a failure from the end.
  bool Step() {
    if (stmt_ == nullptr) return false;
    code_ = sqlite3_step(stmt_);
    return code_ == SQLITE_ROW;
  }
  std::int64_t IntAt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string_view BytesAt(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return data == nullptr
               ? std::string_view{}
               : std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(n));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
  int next_ = 1;
};

CatalogueIndex::CatalogueIndex(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

CatalogueIndex::~CatalogueIndex() {
  Commit();
  statements_.clear();
  entriesQuery_.reset();
  sqlite3_close_v2(db_);
}

CatalogueIndex::Statement& CatalogueIndex::Cached(const char* sql) {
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

namespace {

enum class Readiness { kReady, kUnusable, kFailed };

Readiness Prepare(sqlite3* db, bool thorough, std::string& why, bool& busy) {
  busy = false;
  const auto fail = [&](int code) {
    why = sqlite3_errstr(code);
    busy = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
    return IsDamage(code) ? Readiness::kUnusable : Readiness::kFailed;
  };
  const auto pragma = [&](const char* sql, std::int64_t& value) {
    sqlite3_stmt* stmt = nullptr;
    int code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(stmt);
    if (code == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
  };
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  std::int64_t application = 0;
  std::int64_t version = 0;
  std::int64_t tables = 0;
  // Read before anything is written, so another program's file is left as it is; in one read
  // transaction, so that another process creating the index meanwhile is seen whole or not at all.
  if (int code = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); code != SQLITE_OK) {
    return fail(code);
  }
  int read = pragma("PRAGMA application_id", application);
  if (read == SQLITE_OK) read = pragma("PRAGMA user_version", version);
  if (read == SQLITE_OK) read = pragma("SELECT count(*) FROM sqlite_master", tables);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (read != SQLITE_OK) return fail(read);
  if (application != kApplicationId && (application != 0 || tables != 0)) {
    why = "not an Orvalen index";
    return Readiness::kUnusable;
  }
  if (application == kApplicationId && version != kSchemaVersion) {
    why = "an index of another layout (" + std::to_string(version) + ")";
    return Readiness::kUnusable;
  }
  std::int64_t ignored = 0;
  if (int code = pragma("PRAGMA journal_mode=WAL", ignored); code != SQLITE_OK) return fail(code);
  if (int code = pragma("PRAGMA synchronous=NORMAL", ignored); code != SQLITE_OK) {
    return fail(code);
  }
  if (application == 0) {
    // Made inside one transaction: another process creating it at the same time waits, then
    // finds it made.
    char* message = nullptr;
    const std::string create = std::string("BEGIN IMMEDIATE;") + kSchema +
                               "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               ";PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                               ";COMMIT;";
    std::int64_t again = 0;
    if (int code = pragma("PRAGMA application_id", again); code != SQLITE_OK) return fail(code);
    if (again == 0) {
      const int code = sqlite3_exec(db, create.c_str(), nullptr, nullptr, &message);
      sqlite3_free(message);
      if (code != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (int check = pragma("PRAGMA application_id", again);
            check != SQLITE_OK || again != kApplicationId) {
          return fail(code);
        }
      }
    }
  }
  if (thorough) {
    sqlite3_stmt* stmt = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(stmt);
    std::string result;
    if (code == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      result = text == nullptr ? "" : reinterpret_cast<const char*>(text);
    }
    sqlite3_finalize(stmt);
    if (code != SQLITE_ROW) return fail(code);
    if (result != "ok") {
      why = "damaged (" + result + ")";
      return Readiness::kUnusable;
    }
  }
  return Readiness::kReady;
}

// Moves an unusable index aside, with the journal files that belong to it.
std::string SetAside(const std::string& path, const std::string& why) {
  const std::string aside = path + ".broken";
  std::string notice = "index " + path + " was not usable (" + why + ")";
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    notice += "; moved to " + aside + " and made again";
  } else {
    notice += "; it could not be moved aside (" + std::string(std::strerror(errno)) + ")";
  }
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  return notice;
}

}  // namespace

std::unique_ptr<CatalogueIndex> CatalogueIndex::Open(const std::string& path, bool thorough,
                                                     std::string& error, std::string& notice) {
  if (path.empty()) {
    error = "no index file (set XDG_CACHE_HOME or HOME, or give --index-file)";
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
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    ::close(fd);
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    if (code != SQLITE_OK) {
      error = path + ": " + sqlite3_errstr(code);
      sqlite3_close_v2(db);
      return nullptr;
    }
    std::string why;
    bool busy = false;
    const Readiness readiness = Prepare(db, thorough, why, busy);
    if (readiness == Readiness::kReady) {
      sqlite3_create_function_v2(db, "orvalen_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 FoldFunction, nullptr, nullptr, nullptr);
      return std::unique_ptr<CatalogueIndex>(new CatalogueIndex(path, db));
    }
    sqlite3_close_v2(db);
    if (readiness == Readiness::kFailed && busy && busyRetries * kBusyRetryMs < kBusyTimeoutMs) {
      ++busyRetries;
      ::usleep(kBusyRetryMs * 1000);
      --attempt;
      continue;
    }
    if (readiness == Readiness::kFailed || attempt > 0) {
      error = path + ": " + why;
      return nullptr;
    }
    notice = SetAside(path, why);
  }
  return nullptr;
}

bool CatalogueIndex::Exec(const char* sql) {
  if (!failure_.empty()) return false;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) Fail(code, sql);
  return code == SQLITE_OK;
}

void CatalogueIndex::Fail(int code, std::string_view what) {
  if (!failure_.empty()) return;
  failure_ = std::string(sqlite3_errstr(code)) + " (" + std::string(what) + ")";
  damaged_ = IsDamage(code);
  if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
}

std::string CatalogueIndex::SetAsideAfterFailure() {
  statements_.clear();
  entriesQuery_.reset();
  const std::string why = failure_;
  sqlite3_close_v2(db_);
  db_ = nullptr;
  sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
  return SetAside(path_, why);
}

bool CatalogueIndex::BeginWalk(std::string_view startFolder, std::string& error) {
  typedStart_ = WithTrailingSeparator(startFolder);
  char* real = ::realpath(std::string(startFolder).c_str(), nullptr);
  if (real == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  realStart_ = WithTrailingSeparator(real);
  std::free(real);
  met_.clear();
  return true;
}

std::string CatalogueIndex::KeyOf(std::string_view walkPath) const {
  if (!walkPath.starts_with(typedStart_)) return std::string(walkPath);
  return realStart_ + std::string(walkPath.substr(typedStart_.size()));
}

CatalogueIndex::Statement& CatalogueIndex::EntriesStatement(const CatalogueQuery& query,
                                                            bool oneArchive) {
  const MatchOptions& m = query.match;
  std::string key = {oneArchive ? '1' : '0', query.folderTarget ? '1' : '0',
                     static_cast<char>('0' + static_cast<int>(m.syntax)), m.wholePath ? '1' : '0',
                     m.caseSensitive ? '1' : '0'};
  key += query.pattern;
  if (entriesQuery_ == nullptr || key != entriesQueryKey_) {
    const Narrowing narrowing = NarrowingFor(query.pattern, query.match, query.folderTarget);
    std::string sql = "SELECT e.archive, e.path, e.is_folder FROM entries e WHERE ";
    sql += oneArchive ? "e.archive = ? AND " : "";
    sql += narrowing.where + " ORDER BY e.archive, e.seq";
    entriesQuery_ = std::make_unique<Statement>(db_, sql);
    entriesQueryKey_ = key;
    entriesValues_ = narrowing.values;
  }
  return *entriesQuery_;
}

bool CatalogueIndex::Find(const ArchiveIdentity& archive, const CatalogueQuery& query,
                          StoredCatalogue& out) {
  const std::string key = KeyOf(archive.path);
  met_.insert(key);
  if (!failure_.empty()) return false;
  Statement& find = Cached(
      "SELECT id, device, inode, size, mtime_ns, ctime_ns, kind, problem, listed, code_page "
      "FROM archives WHERE path = ?");
  find.Reset().Blob(key);
  if (!find.Step()) {
    if (find.Code() != SQLITE_DONE) Fail(find.Code(), "finding an archive");
    return false;
  }
  if (static_cast<std::uint64_t>(find.IntAt(1)) != archive.device ||
      static_cast<std::uint64_t>(find.IntAt(2)) != archive.inode ||
      static_cast<std::uint64_t>(find.IntAt(3)) != archive.size ||
      find.IntAt(4) != archive.modifiedNanos || find.IntAt(5) != archive.changedNanos) {
    find.Reset();  // an unfinished statement would hold its snapshot of the index
    return false;
  }
  const std::int64_t id = find.IntAt(0);
  out.kind = find.BytesAt(6);
  out.problem = find.BytesAt(7);
  out.listed = find.IntAt(8) != 0;
  out.legacyCodePage = find.BytesAt(9);
  find.Reset();
  if (out.listed) ++answered_;
  out.entries.clear();
  Statement& entries = EntriesStatement(query, true);
  entries.Reset().Int(id);
  for (const std::string& value : entriesValues_) entries.Blob(value);
  while (entries.Step()) {
    out.entries.push_back({std::string(entries.BytesAt(1)), entries.IntAt(2) != 0});
  }
  if (entries.Code() != SQLITE_DONE) {
    Fail(entries.Code(), "reading a catalogue");
    return false;
  }
  return true;
}

void CatalogueIndex::Store(const ArchiveIdentity& archive, const StoredCatalogue& catalogue) {
  const std::string key = KeyOf(archive.path);
  met_.insert(key);
  if (!failure_.empty()) return;
  if (!inTransaction_) {
    const int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Another process holding the index for longer than the busy timeout: this archive is
    // simply not kept this time.
    if ((code & 0xFF) == SQLITE_BUSY) return;
    if (code != SQLITE_OK) return Fail(code, "starting to write");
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
    if (drop.Code() != SQLITE_DONE) return Fail(drop.Code(), "replacing a catalogue");
    Statement& dropArchive = Cached("DELETE FROM archives WHERE id = ?");
    dropArchive.Reset().Int(oldId);
    dropArchive.Step();
    if (dropArchive.Code() != SQLITE_DONE) return Fail(dropArchive.Code(), "replacing a catalogue");
  } else if (old.Code() != SQLITE_DONE) {
    return Fail(old.Code(), "finding an archive");
  }
  Statement& insert = Cached(
      "INSERT INTO archives(path, device, inode, size, mtime_ns, ctime_ns, kind, problem, "
      "listed, code_page) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // A file changed within the clock's resolution of the moment it was read could change again
  // without a new time: it is kept with a change time nothing has, so the next run reads it.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t nowNanos = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const bool recent =
      nowNanos - std::max(archive.modifiedNanos, archive.changedNanos) < trustAfterNanos_;
  insert.Reset()
      .Blob(key)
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
  if (insert.Code() != SQLITE_DONE) return Fail(insert.Code(), "storing an archive");
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  Statement& entry = Cached(
      "INSERT INTO entries(archive, seq, path, is_folder, name_key, ext_key) "
      "VALUES(?, ?, ?, ?, ?, ?)");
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
    entry.Step();
    if (entry.Code() != SQLITE_DONE) return Fail(entry.Code(), "storing a catalogue");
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
    Fail(code, "writing");
  }
}

void CatalogueIndex::ForgetUnmet(const ArchiveFilter& examined) {
  if (!failure_.empty() || realStart_.empty()) return;
  std::string end = realStart_;
  end.back() = '/' + 1;
  Statement below(db_, "SELECT id, path, size FROM archives WHERE path >= ? AND path < ?");
  below.Reset().Blob(realStart_).Blob(end);
  std::vector<std::int64_t> gone;
  while (below.Step()) {
    const std::string_view path = below.BytesAt(1);
    if (met_.count(std::string(path)) != 0) continue;
    if (!examined(path.substr(realStart_.size()), static_cast<std::uint64_t>(below.IntAt(2)))) {
      continue;
    }
    gone.push_back(below.IntAt(0));
  }
  if (below.Code() != SQLITE_DONE) return Fail(below.Code(), "listing archives");
  if (gone.empty()) return;
  if (!inTransaction_) {
    if (!Exec("BEGIN IMMEDIATE")) return;
    inTransaction_ = true;
    transactionStart_ = std::chrono::steady_clock::now();
  }
  Statement& dropEntries = Cached("DELETE FROM entries WHERE archive = ?");
  Statement& dropArchive = Cached("DELETE FROM archives WHERE id = ?");
  for (const std::int64_t id : gone) {
    dropEntries.Reset().Int(id).Step();
    if (dropEntries.Code() != SQLITE_DONE) return Fail(dropEntries.Code(), "forgetting archives");
    dropArchive.Reset().Int(id).Step();
    if (dropArchive.Code() != SQLITE_DONE) return Fail(dropArchive.Code(), "forgetting archives");
  }
  Commit();
}

IndexAnswerCounts CatalogueIndex::Answer(const IndexQuery& query, SearchHooks& hooks,
                                         std::string& startFailure) {
  IndexAnswerCounts counts;
  if (!BeginWalk(query.startFolder, startFailure)) return counts;
  if (!failure_.empty()) return counts;
  struct Archive {
    std::shared_ptr<ArchiveRecord> record;
    std::string problem;
    bool isArchive = false;
    std::vector<CatalogueEntry> entries;
  };
  std::map<std::int64_t, Archive> archives;
  std::string end = realStart_;
  end.back() = '/' + 1;
  Statement below(db_,
                  "SELECT id, path, size, mtime_ns, kind, problem, code_page FROM archives "
                  "WHERE path >= ? AND path < ?");
  below.Reset().Blob(realStart_).Blob(end);
  while (below.Step()) {
    const std::string_view relative = below.BytesAt(1).substr(realStart_.size());
    if (!query.examined(relative, static_cast<std::uint64_t>(below.IntAt(2)))) continue;
    Archive& archive = archives[below.IntAt(0)];
    auto record = std::make_shared<ArchiveRecord>();
    record->path = typedStart_ + std::string(relative);
    const std::int64_t nanos = below.IntAt(3);
    record->modified = nanos / 1000000000 - (nanos % 1000000000 < 0 ? 1 : 0);
    record->modifiedNanos = nanos - record->modified * 1000000000;
    record->size = static_cast<std::uint64_t>(below.IntAt(2));
    record->legacyCodePage = below.BytesAt(6);
    archive.record = std::move(record);
    archive.isArchive = !below.BytesAt(4).empty();
    archive.problem = below.BytesAt(5);
  }
  if (below.Code() != SQLITE_DONE) {
    Fail(below.Code(), "listing archives");
    return counts;
  }
  const std::unique_ptr<EntryMatcher> matcher =
      CompileEntryMatcher(query.namePattern, query.match, &startFailure);
  if (matcher == nullptr) return counts;
  Statement& entries =
      EntriesStatement({query.namePattern, query.match, query.folderTarget}, false);
  entries.Reset();
  for (const std::string& value : entriesValues_) entries.Blob(value);
  while (entries.Step()) {
    const auto found = archives.find(entries.IntAt(0));
    if (found == archives.end()) continue;
    found->second.entries.push_back({std::string(entries.BytesAt(1)), entries.IntAt(2) != 0});
  }
  if (entries.Code() != SQLITE_DONE) {
    Fail(entries.Code(), "reading catalogues");
    return counts;
  }
  // In path order, as a sorted walk would meet them.
  std::vector<Archive*> ordered;
  for (auto& [id, archive] : archives) ordered.push_back(&archive);
  std::sort(ordered.begin(), ordered.end(),
            [](const Archive* a, const Archive* b) { return a->record->path < b->record->path; });
  for (Archive* archive : ordered) {
    hooks.Pump();
    if (hooks.Aborted()) break;
    ++counts.archivesScanned;
    if (!archive->problem.empty()) {
      ++counts.archivesFailed;
      hooks.ArchiveFailed(archive->record->path, archive->problem);
    }
    if (!archive->isArchive) continue;
    MatchCollector collector(*matcher, query.folderTarget);
    for (const CatalogueEntry& entry : archive->entries) collector.Add(entry.path, entry.isFolder);
    const MatchList matches = collector.Take();
    const std::shared_ptr<const ArchiveRecord> record = archive->record;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      hooks.Pump();
      if (hooks.Aborted()) break;
      // The index keeps names only: its hits carry no details.
      hooks.Row(record, matches.Path(i), matches.Details(i));
    }
  }
  return counts;
}

}  // namespace orvalen
