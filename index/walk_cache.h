// What a walk through the index keeps of the stored archives during a run: where it starts, the
// archives stored below that folder, which of them it met or stored, and the candidate entries of
// its query, read at once, so that its Finds read nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/catalogue_cache.h"
#include "core/failure.h"

namespace orvalen {

class Statement;

// Tells apart the queries whose stored entries are read differently; never empty.
std::string QueryKey(const CatalogueQuery& query);

class WalkCache {
 public:
  // The stored archives, as LoadArchives reads them, once bound to RealStart() and BelowEnd().
  static const char* const kArchivesSql;

  struct KnownArchive {
    bool met = false;  // by this walk
    std::int64_t id = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanos = 0;
    std::int64_t changedNanos = 0;
    std::string kind;
    std::string problem;
    std::string codePage;
    bool listed = false;
  };

  // Where the walk starts, as typed; forgets what the walk before kept. False (error telling why)
  // when the folder can't be resolved.
  bool Begin(std::string_view startFolder, Failure& error);
  // The start folder as the walk spells it, and its absolute path without links; each with a
  // trailing "/", the latter empty before the first walk.
  const std::string& TypedStart() const { return typedStart_; }
  const std::string& RealStart() const { return realStart_; }
  // The stored paths in the range of those below the start folder: [RealStart(), BelowEnd()).
  std::string BelowEnd() const;
  // The path an archive of the walk is stored under.
  std::string KeyOf(std::string_view walkPath) const;

  // Whether the archives below the start folder were read for this walk.
  bool Loaded() const { return knownLoaded_; }
  // Reads them from below (kArchivesSql, bound); returns its last code, SQLITE_DONE when all were
  // read.
  int LoadArchives(Statement& below);
  // The stored archive a path of the walk names, when it is one below the start folder, marked
  // met.
  const KnownArchive* Meet(std::string_view walkPath);
  // An archive the walk stores: met when known, else one stored anew.
  void NoteStored(std::string_view walkPath);
  // The ids of the archives read that the walk neither met nor stored and examined takes.
  std::vector<std::int64_t> Unmet(const ArchiveFilter& examined) const;

  void ForgetCandidates();
  // Keeps, for query, the entries that entries (the entries of every archive, after the narrowing)
  // gives of the archives read; returns its last code, SQLITE_DONE when all were read.
  int LoadCandidates(Statement& entries, const CatalogueQuery& query);
  // Whether the candidates kept are those of query.
  bool HasCandidatesFor(const CatalogueQuery& query) const {
    return !candidatesKey_.empty() && candidatesKey_ == QueryKey(query);
  }
  // Appends the candidates of the archive id to out.
  void CandidatesOf(std::int64_t id, std::vector<CatalogueEntry>& out) const;

 private:
  KnownArchive* Known(std::string_view walkPath);

  std::string typedStart_;
  std::string realStart_;
  // Heterogeneous lookup, so a path of the walk is looked up without a copy.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  bool knownLoaded_ = false;
  // By path below the start folder.
  std::unordered_map<std::string, KnownArchive, KeyHash, std::equal_to<>> known_;
  // The archives below the start folder this walk stored that were not known at its start, by
  // path below it.
  std::unordered_set<std::string, KeyHash, std::equal_to<>> storedUnknown_;
  // The candidates of the known archives for the query keyed candidatesKey_: their paths one
  // after the other, each row with where its path ends, and by archive id the range of rows
  // that are its. Kept flat, as a vector of entries per archive costs an allocation per path
  // and moves them as it grows.
  struct CandidateRow {
    std::size_t pathEnd = 0;
    bool isFolder = false;
    EntryDetails details;
  };
  std::string candidatePaths_;
  std::deque<CandidateRow> candidateRows_;  // grows without moving what it holds
  std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> candidates_;
  std::string candidatesKey_;
};

}  // namespace orvalen
