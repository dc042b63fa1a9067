// orvalen-find's use of the catalogue index: searches through it, or from it alone, and its
// update.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "index/catalogue_index.h"
#include "search/walk.h"

namespace orvalen::cli {

// Opens the index for a search (path empty: the default place); a notice about a file that had
// to be made again goes to stderr. Null, with the reason on stderr, when it can't be used.
std::unique_ptr<CatalogueIndex> OpenIndex(const std::string& path, bool thorough);

// Ends a walk made through the index: when the walk was whole (examined given), forgets the
// archives it would have examined but no longer met; reports (and moves aside) an index that
// failed on the way. Returns false when it failed.
bool FinishIndexedWalk(CatalogueIndex& index, const ArchiveFilter* examined);

// orvalen-find --update-index: walks each folder as settings say (kinds, depth, exclusions; its
// start folder and pattern are not used) and stores every archive's catalogue, showing progress
// on a terminal. Returns the exit status.
int UpdateIndex(const std::string& indexPath, const std::vector<std::string>& folders,
                const SearchSettings& settings);

}  // namespace orvalen::cli
