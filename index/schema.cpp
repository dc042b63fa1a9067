#include "index/schema.h"

#include <cstdint>

#include "index/statement.h"

namespace orvalen::schema {

namespace {

// "ORVL": tells our index from any other SQLite file.
constexpr int kApplicationId = 0x4F52564C;
// The layout below; an index of another layout is made again.
constexpr int kSchemaVersion = 4;
// An answer reads a run of pages of one index: large pages make it fewer, larger reads, and
// fewer steps from page to page.
constexpr const char* kPageSize = "PRAGMA page_size=65536";
// How much of the file is read through a memory map: 256 MiB, several times an index of
// millions of entries, and little address space.
constexpr const char* kMapSize = "PRAGMA mmap_size=268435456";

// Paths are blobs: file names need not be UTF-8, and blobs compare byte by byte. Archives are
// kept in path order, so the archives below a folder are one range read in order. The index on
// the extension holds every column a search reads, so the commonest question (all entries of
// one extension) reads that range of it and nothing else. An entry's details are NULL where its
// reader did not know them; mtime is in seconds since 1970 and mtime_nanos the part of a second,
// as an entry's time may lie centuries from 1970.
constexpr const char* kArchivesTable = R"(
CREATE TABLE archives(
  path BLOB NOT NULL PRIMARY KEY,
  id INTEGER NOT NULL,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  ctime_ns INTEGER NOT NULL,
  kind TEXT NOT NULL,
  problem TEXT NOT NULL,
  listed INTEGER NOT NULL,
  code_page TEXT NOT NULL) WITHOUT ROWID;
)";
// The entries table's columns, for the table and for its copy when archives are renumbered.
constexpr const char* kEntriesColumns = R"((
  archive INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  path BLOB NOT NULL,
  is_folder INTEGER NOT NULL,
  name_key BLOB NOT NULL,
  ext_key BLOB,
  size INTEGER,
  packed INTEGER,
  mtime INTEGER,
  mtime_nanos INTEGER,
  encrypted INTEGER,
  method TEXT,
  PRIMARY KEY(archive, seq)) WITHOUT ROWID;
)";

// Numbers the archives 1, 2... in path order; the entries are copied in that order into a new
// table, which takes the old one's place. The indexes are dropped meanwhile.
constexpr const char* kRenumberStart = R"(
CREATE TEMP TABLE renumbered(new INTEGER PRIMARY KEY, old INTEGER NOT NULL UNIQUE);
INSERT INTO renumbered(new, old) SELECT row_number() OVER (ORDER BY path), id FROM archives;
CREATE TABLE entries_renumbered)";
constexpr const char* kRenumberEnd = R"(
INSERT INTO entries_renumbered SELECT r.new, e.seq, e.path, e.is_folder, e.name_key, e.ext_key,
  e.size, e.packed, e.mtime, e.mtime_nanos, e.encrypted, e.method
  FROM renumbered r CROSS JOIN entries e ON e.archive = r.old ORDER BY r.new, e.seq;
DROP TABLE entries;
ALTER TABLE entries_renumbered RENAME TO entries;
UPDATE archives SET id = (SELECT new FROM renumbered WHERE old = archives.id);
DROP TABLE renumbered;
)";

}  // namespace

const char* const kIndexes = R"(
CREATE UNIQUE INDEX IF NOT EXISTS archives_by_id ON archives(id);
CREATE INDEX IF NOT EXISTS entries_by_name ON entries(name_key);
CREATE INDEX IF NOT EXISTS entries_by_extension ON entries(ext_key, is_folder, archive, seq,
  name_key, path, size, packed, mtime, mtime_nanos, encrypted, method);
)";
const char* const kDropIndexes = R"(
DROP INDEX IF EXISTS archives_by_id;
DROP INDEX IF EXISTS entries_by_name;
DROP INDEX IF EXISTS entries_by_extension;
)";

const char* const kDetailColumns =
    "e.size, e.packed, e.mtime, e.mtime_nanos, e.encrypted, e.method";

std::string Renumbering() {
  return std::string(kRenumberStart) + kEntriesColumns + kRenumberEnd;
}

Readiness Prepare(sqlite3* db, bool thorough, IndexProblem& why, bool& busy) {
  busy = false;
  const auto fail = [&](int code) {
    why.kind = IndexProblemKind::kSqlite;
    why.sqliteCode = code;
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
    why.kind = IndexProblemKind::kNotAnIndex;
    return Readiness::kUnusable;
  }
  if (application == kApplicationId && version != kSchemaVersion) {
    if (version > 0 && version < kSchemaVersion) {
      why.kind = IndexProblemKind::kOutdatedRemade;
      why.layout = version;
      return Readiness::kOutdated;
    }
    why.kind = IndexProblemKind::kUnknownLayout;
    why.layout = version;
    return Readiness::kUnusable;
  }
  std::int64_t ignored = 0;
  // Only a file that holds nothing yet takes a page size; SQLite ignores it for any other.
  if (application == 0 && tables == 0) {
    if (int code = pragma(kPageSize, ignored); code != SQLITE_OK) return fail(code);
  }
  if (int code = pragma("PRAGMA journal_mode=WAL", ignored); code != SQLITE_OK) return fail(code);
  if (int code = pragma("PRAGMA synchronous=NORMAL", ignored); code != SQLITE_OK) {
    return fail(code);
  }
  // Pages are read in place from a read-only mapping of the file instead of copied into
  // SQLite's cache one read at a time; SQLite keeps this sound with WAL and other processes, and
  // writes still go through ordinary writes. Past the cap the rest is read as before.
  if (int code = pragma(kMapSize, ignored); code != SQLITE_OK) return fail(code);
  if (application == 0) {
    // Made inside one transaction: another process creating it at the same time waits, then
    // finds it made.
    char* message = nullptr;
    const std::string create =
        std::string("BEGIN IMMEDIATE;") + kArchivesTable + "CREATE TABLE entries" +
        kEntriesColumns + kIndexes + "PRAGMA application_id=" + std::to_string(kApplicationId) +
        ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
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
  // A run stopped while compacting leaves the indexes dropped: made again.
  std::int64_t indexes = 0;
  if (int code = pragma("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                        "('archives_by_id', 'entries_by_name', 'entries_by_extension')",
                        indexes);
      code != SQLITE_OK) {
    return fail(code);
  }
  if (indexes < 3) {
    const std::string create = std::string("BEGIN IMMEDIATE;") + kIndexes + "COMMIT;";
    if (int code = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr); code != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail(code);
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
      why.kind = IndexProblemKind::kCheckFailed;
      why.check = result;
      return Readiness::kUnusable;
    }
  }
  return Readiness::kReady;
}

}  // namespace orvalen::schema
