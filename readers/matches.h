// What every catalogue reader returns, and the one place that decides which entries match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "search/hooks.h"
#include "search/pattern.h"

namespace orvalen {

// In-archive paths in catalogue order: UTF-8, "\" between components, no leading "\" and no
// trailing "\" on folders.
using MatchList = std::vector<std::string>;

struct ReadOutcome {
  MatchList matches;
  // Set when the archive opened but its catalogue can't be listed at all for a reason the user
  // should see (such as encrypted headers); damage part-way through is not reported.
  std::string problem;
};

// Lets pending work run, then tells whether the search was aborted.
inline bool PumpAndCheckAbort(SearchHooks& hooks) {
  hooks.Pump();
  return hooks.Aborted();
}

// Takes entries as a reader meets them and keeps the ones that match. A file search keeps the
// files whose last component matches. A folder search keeps the folders that match, whether the
// archive stores them as entries or they only appear in the paths of other entries, each once
// (case of ASCII letters ignored, first-met case kept).
class MatchCollector {
 public:
  MatchCollector(const NamePattern& pattern, bool folderTarget)
      : pattern_(pattern), folderTarget_(folderTarget) {}

  // path: UTF-8 with "/" or "\" between components; a trailing separator marks a folder too.
  void Add(std::string_view path, bool isFolder);
  MatchList Take() { return std::move(matches_); }
  std::size_t Count() const { return matches_.size(); }

 private:
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  // The path with "\" between components, never two in a row, none at either end; valid until
  // the next call.
  std::string_view Normalise(std::string_view path);
  void AddFolder(std::string_view folder);

  const NamePattern& pattern_;
  bool folderTarget_;
  MatchList matches_;
  std::string path_;  // reused for every entry
  std::unordered_set<std::string, FoldedHash, FoldedEqual> seenFolders_;
};

}  // namespace orvalen
