// The folder walk: finds candidate archives under a start folder and reports their hits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue_cache.h"
#include "core/hooks.h"
#include "core/query.h"
#include "readers/names.h"
#include "readers/unpack.h"
#include "search/filters.h"

namespace orvalen {

struct SearchSettings {
  std::string startFolder;
  std::string namePattern;  // as typed; read as `match` says
  MatchOptions match;
  bool folderTarget = false;
  // Whether the rows need the entries' details (an entry filter, or an output that shows them):
  // without, a store of catalogues may answer with none known and read less.
  bool hitDetails = true;
  // Lowercased file-name patterns of the candidate archives, such as "*.zip".
  std::vector<std::string> archivePatterns;
  bool includeSubfolders = true;
  // How names the archives leave in a legacy code page are read.
  NameEncoding nameEncoding = DefaultNameEncoding();
  WalkFilters filters;
  // Applied to each hit after its name matched, inner archives' hits too.
  EntryFilters entryFilters;
  // Archives inside archives: how many levels below the archive file are looked into (0: none,
  // at most kMaxNestedDepth), and how large an inner archive may unpack to.
  int nestedDepth = 0;
  std::uint64_t nestedLimit = kDefaultNestedLimit;
  // When set, archives are answered through it: an unchanged one from its stored catalogue. A
  // nested search reads every archive itself, as the store keeps no inner archives.
  CatalogueCache* catalogues = nullptr;
  // Archives read at once on worker threads; 1 reads each in turn on the walking thread. The
  // hooks see the same calls in the same order either way, always on the walking thread. A
  // search through a store of catalogues reads in turn.
  unsigned readerThreads = 1;

  // Whether hits need their details: an output that shows them, or an entry filter.
  bool NeedsHitDetails() const { return hitDetails || !entryFilters.Empty(); }
};

// Readers for a run when the user names no number: one per processor, at most 8.
unsigned DefaultReaderThreads();

inline constexpr int kMaxNestedDepth = 8;

struct SearchCounters {
  std::uint64_t archivesScanned = 0;  // candidates examined, whatever came of them
  std::uint64_t archivesFailed = 0;   // of those, the ones that could not be read
  // Of the archives scanned and failed, those inside other archives (a nested search).
  std::uint64_t innerArchivesScanned = 0;
  std::uint64_t innerArchivesFailed = 0;
  std::uint64_t archivesSkipped = 0;  // candidates left unread: bigger than the run allows
  // Folders opened, counting every time a parent closed to save descriptors is opened again.
  std::uint64_t folderOpens = 0;
};

// A run's patterns, compiled once before it starts.
struct CompiledSearch {
  std::unique_ptr<EntryMatcher> matcher;
  WalkExclusions exclusions;
  std::vector<NamePattern> archivePatterns;  // of the settings' archivePatterns, in order
};

// Nothing, and *error saying why, when the name pattern is not one of its syntax.
std::optional<CompiledSearch> CompileSearch(const SearchSettings& settings, std::string* error);

// Walks the start folder (and below it, if asked) in listing order. Names starting with "."
// are skipped. Each real folder (device and inode) is entered and each archive file examined at
// most once per run, by whichever path or link reaches it first, so links can neither loop nor
// multiply the work. Returns why the start folder could not be listed (missing, not a folder,
// no permission), or no failure when it was.
Failure SearchFolder(const SearchSettings& settings, const CompiledSearch& compiled,
                     SearchHooks& hooks, SearchCounters& counters);
// Compiles the settings first; a pattern that does not compile gives kBadPattern.
Failure SearchFolder(const SearchSettings& settings, SearchHooks& hooks, SearchCounters& counters);

// Whether a walk with these settings examines the archive file at relative (its path below the
// start folder, "/" between components) when it is size bytes long: within the walk's depth,
// under no hidden or excluded folder, a candidate by name, not excluded, not too big.
bool WalkExamines(const SearchSettings& settings, const CompiledSearch& compiled,
                  std::string_view relative, std::uint64_t size);
// The same as a function of its own, for the catalogue index.
ArchiveFilter ExaminedBy(const SearchSettings& settings, const CompiledSearch& compiled);

}  // namespace orvalen
