// A store of whole archive catalogues that the walk may answer from instead of reading an
// archive again (the catalogue index); the walk keeps deciding what matches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "core/query.h"

namespace orvalen {

// An archive file as the walk met it: a stored catalogue holds while all of these are the same.
struct ArchiveIdentity {
  std::string_view path;  // as the walk names it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNanos = 0;  // since 1970-01-01 UTC
  std::int64_t changedNanos = 0;   // the inode's change time, since 1970-01-01 UTC
};

// One entry of a catalogue as its reader met it, before any matching.
struct CatalogueEntry {
  std::string path;
  bool isFolder = false;
  EntryDetails details;  // as its reader gave them; all unknown when it gave none
};

struct StoredCatalogue {
  std::string kind;  // the kind's --kind name; empty when the file proved not to be an archive
  std::vector<CatalogueEntry> entries;  // in catalogue order
  std::string problem;                  // what the reader reported besides its entries
  // The code page its legacy names were read in (they are stored read); empty when none.
  std::string legacyCodePage;
  // False when the entries could not be recorded faithfully: the archive is read every time.
  bool listed = true;
};

// The question of a run, as typed, so a store can leave out entries it can't match.
struct CatalogueQuery {
  std::string_view pattern;
  MatchOptions match;
  bool folderTarget = false;
  // Whether the hits need the entries' details; without, a store may give none known.
  bool withDetails = true;
};

// Whether a walk examines the archive at relative (its path below the start folder, "/" between
// components) when it is size bytes long.
using ArchiveFilter = std::function<bool(std::string_view relative, std::uint64_t size)>;

class CatalogueCache {
 public:
  virtual ~CatalogueCache() = default;

  // The stored catalogue of this archive when nothing of its identity changed since it was
  // stored. Only entries that can answer the query need to be given (others may be left out).
  virtual bool Find(const ArchiveIdentity& archive, const CatalogueQuery& query,
                    StoredCatalogue& out) = 0;
  // Replaces what is stored for this archive's path.
  virtual void Store(const ArchiveIdentity& archive, const StoredCatalogue& catalogue) = 0;
};

}  // namespace orvalen
