// Why the catalogue index can't be used, or stopped being used: a kind, the step it was taking
// and the values each face needs to word it in its own language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalen {

enum class IndexProblemKind : std::uint8_t {
  kNone,
  kNoLocation,      // no file given, and neither XDG_CACHE_HOME nor HOME names a folder
  kFolderNotMade,   // path: the folder that could not be made; error: errno
  kNotOpened,       // path could not be opened, made or removed; error: errno
  kSqlite,          // SQLite answered sqliteCode, while at step
  kNotAnIndex,      // another program's SQLite file (a file no SQLite reads is kSqlite)
  kUnknownLayout,   // ours, of a layout this version does not read: layout
  kCheckFailed,     // its pages fail SQLite's check: check holds what the check answered
  kSetAside,        // unusable for cause: moved to aside, a new index made in its place
  kNotSetAside,     // unusable for cause, but could not be moved aside: error: errno
  kOutdatedRemade,  // ours, of an older layout (layout): removed and made again
};

// What the index was doing when SQLite failed.
enum class IndexStep : std::uint8_t {
  kNone,             // opening the file
  kBeginningRead,    // a read's own transaction
  kBeginningWrite,   // the transaction that forgets archives
  kStartingToWrite,  // the transaction that stores catalogues
  kListingArchives,
  kReadingCatalogues,
  kReadingCatalogue,
  kReplacingCatalogue,
  kFindingArchive,
  kStoringArchive,
  kStoringCatalogue,
  kWriting,
  kCompacting,
  kForgettingArchives,
};

struct IndexProblem {
  IndexProblemKind kind = IndexProblemKind::kNone;
  // For kSetAside and kNotSetAside: why the file was unusable; the values below are the cause's.
  IndexProblemKind cause = IndexProblemKind::kNone;
  IndexStep step = IndexStep::kNone;
  std::string path{};   // the index file, or the folder for kFolderNotMade
  std::string aside{};  // where kSetAside moved the file
  int error = 0;        // errno
  int sqliteCode = 0;
  std::int64_t layout = 0;
  std::string check{};  // SQLite's own answer to its check, for kCheckFailed

  explicit operator bool() const { return kind != IndexProblemKind::kNone; }
  // The reason itself: the cause of a set-aside file, else the kind.
  IndexProblemKind Reason() const {
    return kind == IndexProblemKind::kSetAside || kind == IndexProblemKind::kNotSetAside ? cause
                                                                                         : kind;
  }
  friend bool operator==(const IndexProblem&, const IndexProblem&) = default;
};

// SQLite's own short text for one of its result codes (sqlite3_errstr): the library's words,
// English in every language.
std::string_view SqliteCodeText(int code);

}  // namespace orvalen
