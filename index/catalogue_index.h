// The catalogue index: whole archive catalogues kept in one SQLite file, so that a search can
// answer an unchanged archive without reading it again, or answer from the index alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue_cache.h"
#include "core/hooks.h"
#include "index/problem.h"
#include "index/walk_cache.h"

struct sqlite3;

namespace orvalen {

class Statement;

// A search answered from the index alone: the walk's inputs without the walk.
struct IndexQuery {
  std::string startFolder;
  std::string namePattern;
  MatchOptions match;
  bool folderTarget = false;
  ArchiveFilter examined;  // the archives the walk would examine
  // Which hits to keep by their details (the run's entry filters); every hit when empty.
  std::function<bool(const EntryDetails&)> keeps;
  // Whether the hits need their details (keeps, or an output that shows them); without, they
  // come with none known, and the index reads less.
  bool withDetails = true;
};

struct IndexAnswerCounts {
  std::uint64_t archivesScanned = 0;
  std::uint64_t archivesFailed = 0;
};

class CatalogueIndex final : public CatalogueCache {
 public:
  ~CatalogueIndex() override;
  CatalogueIndex(const CatalogueIndex&) = delete;
  CatalogueIndex& operator=(const CatalogueIndex&) = delete;

  // $XDG_CACHE_HOME/orvalen/index.sqlite, or ~/.cache/orvalen/index.sqlite; "" when neither
  // variable names a folder.
  static std::string DefaultPath();

  // Opens the index at path, creating it (mode 0600, its missing folders 0700) when there is
  // none. A file that is not a sound index of this version (damaged, another program's, another
  // layout) is never trusted: it is moved aside to path + ".broken", a new index is made in its
  // place, and notice says so (kSetAside, kNotSetAside, kOutdatedRemade). thorough also checks
  // every page, as a rebuild can afford. On failure returns null and error tells why.
  static std::unique_ptr<CatalogueIndex> Open(const std::string& path, bool thorough,
                                              IndexProblem& error, IndexProblem& notice);

  const std::string& Path() const { return path_; }

  // Where the walk starts, as typed: archives are kept under their absolute paths, so the same
  // tree searched from another working folder or through another spelling finds them again.
  bool BeginWalk(std::string_view startFolder, orvalen::Failure& error);
  bool Find(const ArchiveIdentity& archive, const CatalogueQuery& query,
            StoredCatalogue& out) override;
  void Store(const ArchiveIdentity& archive, const StoredCatalogue& catalogue) override;
  // After a whole walk: forgets the archives below the start folder that the walk would have
  // examined but did not meet.
  void ForgetUnmet(const ArchiveFilter& examined);
  // Writes what is stored so far; also done every few hundred archives, so a killed run leaves
  // the index as of its last commit.
  void Commit();
  // Commits, then numbers the archives in path order (so an answer meets them in the order it
  // gives them, holding no hits back) and rewrites the file with each table and index in one run
  // of pages (SQLite's VACUUM), so that a later answer reads its range of the index in order,
  // not scattered over the file as the catalogues came. Takes about as long as writing the file
  // twice.
  void Compact();

  // Answers a search from the stored catalogues alone, in archive path order, through the
  // hooks as the walk would (ArchiveFailed for what a reader reported, then the rows).
  // startFailure tells why the start folder can't be resolved, or the pattern compiled.
  IndexAnswerCounts Answer(const IndexQuery& query, SearchHooks& hooks,
                           orvalen::Failure& startFailure);

  // How old (by its modification and change times) an archive must be before its stored
  // catalogue is trusted on the next run; 2 seconds unless set.
  void TrustAfter(std::chrono::nanoseconds age) { trustAfterNanos_ = age.count(); }
  // Archives answered from the index, and catalogues stored, since it was opened.
  std::uint64_t Answered() const { return answered_; }
  std::uint64_t Stored() const { return stored_; }

  // Why the index stopped being used during this run (a damaged page met, a failed write):
  // kSqlite and its step; kNone while it works. Once set, Find answers nothing and Store keeps
  // nothing, so a walk goes on reading the archives themselves.
  const IndexProblem& Failure() const { return failure_; }
  // Whether the failure was damage to the file (not, say, another process holding it too long).
  bool Damaged() const { return damaged_; }
  // Moves a damaged index aside (as Open does with an unusable one), so the next run makes a
  // new one; returns the notice to show.
  IndexProblem SetAsideAfterFailure();

 private:
  CatalogueIndex(std::string path, sqlite3* db);
  bool Exec(const char* sql, IndexStep step);
  void Fail(int code, IndexStep step);
  // Ends a read of one state of the index, when its reader began a transaction of its own for it
  // (not within a write, which is one already).
  void EndRead(bool ownTransaction);
  // Prepared once per run; keyed by the text's address, as all are literals.
  Statement& Cached(const char* sql);
  // sql (prepared once) bound to the range of the stored paths below the start folder.
  Statement& BelowStart(const char* sql);
  // The entries of every archive, or of one archive whose identity is bound after the
  // narrowing's values, that pass the narrowing of query; in archive and catalogue order. Given
  // reset, with the narrowing's values bound.
  Statement& EntriesStatement(const CatalogueQuery& query, bool oneArchive,
                              bool withDetails = true);
  // What the walk's Finds answer from: the stored archives below the start folder and, when the
  // narrowing is selective, their candidate entries, read at the walk's first Find at once.
  bool LoadKnown(const CatalogueQuery& query);
  bool LoadArchives();
  // Whether the archives' ids rise in their path order, as Answer reads best.
  bool IdsInPathOrder();

  std::string path_;
  sqlite3* db_;
  IndexProblem failure_;
  bool damaged_ = false;
  WalkCache walk_;
  std::int64_t trustAfterNanos_ = 2'000'000'000;
  std::uint64_t answered_ = 0;
  std::uint64_t stored_ = 0;
  bool inTransaction_ = false;
  int pendingStores_ = 0;
  std::chrono::steady_clock::time_point transactionStart_{};
  std::map<const char*, std::unique_ptr<Statement>> statements_;
  std::unique_ptr<Statement> entriesQuery_;
  std::string entriesQueryKey_;
  std::vector<std::string> entriesValues_;  // the narrowing's values, bound after the archive
};

}  // namespace orvalen
