// One archive file searched for hits and, in a nested search, the archives inside it, level by
// level: a stored inner archive is read in place, a compressed one unpacked within limits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/pattern.h"
#include "core/query.h"
#include "readers/file.h"
#include "search/archive.h"
#include "search/kinds.h"
#include "search/walk.h"

namespace orvalen {

class ArchiveSearcher {
 public:
  ArchiveSearcher(const SearchSettings& settings, const EntryMatcher& matcher, SearchHooks& hooks,
                  SearchCounters& counters);
  // With the run's patterns as compiled once (one searcher per archive read ahead costs nothing).
  ArchiveSearcher(const SearchSettings& settings, const CompiledSearch& compiled,
                  SearchHooks& hooks, SearchCounters& counters);

  // Whether a file name (ignoring case) has the extension of a kind being searched.
  bool IsCandidate(std::string_view name) const;
  // Reports the hits of the archive file at path (named name in its folder), and of the
  // archives inside it down to the depth asked, as rows of one record. Whatever can't be read
  // is reported with its chain and counted; the search goes on.
  void Search(const ArchiveFile& file, std::string_view name, const std::string& path);
  // The same when the run's store of catalogues answers the archive as unchanged (file need
  // only be described, not open), and true; false, having reported and counted nothing, when
  // the archive has to be read.
  bool SearchStored(const ArchiveFile& file, const std::string& path);

 private:
  struct Level;
  Level TopLevel(const ArchiveFile& file, const std::string& path) const;
  ArchiveIdentity IdentityOf(const ArchiveFile& file, const std::string& path) const;
  CatalogueQuery Query() const;
  void SearchLevel(const ArchiveFile& file, std::string_view name, Level& level);
  // Reports a listed archive's failure and hits.
  void Report(const ArchiveScan& scan, Level& level);
  void SearchInside(const ArchiveFile& file, ArchiveKind kind, std::string_view legacyCodePage,
                    Level& level,
                    const std::vector<std::pair<std::string, std::optional<StoredBytes>>>& inner);
  void InnerFailed(const std::string& chain, const Failure& reason);
  void CountFailed(Level& level);

  const SearchSettings& settings_;
  SearchHooks& hooks_;
  SearchCounters& counters_;
  const EntryMatcher& matcher_;
  std::vector<NamePattern> ownPatterns_;  // of the settings, when no compiled ones were given
  const std::vector<NamePattern>& archivePatterns_;
};

// The text that names an archive inside an archive: the outer file's path, then each inner
// archive's path, joined by kInnerArchiveMark ("/data/a.zip\\b.zip").
std::string InnerArchiveChain(std::string_view outer, std::string_view innerPath);

}  // namespace orvalen
