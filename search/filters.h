// What a walk leaves out: folders and archive files by name or path, archives by size, folders
// by depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/glob.h"

namespace orvalen {

struct WalkFilters {
  // Globs of folders and archive files to skip, read as fd and ripgrep read theirs: one without
  // a "/" inside matches a name at any depth, one with a "/" the path below the start folder
  // ("**" for any number of folders); a "/" at the end keeps it to folders. ASCII letters match
  // in either case unless the run's pattern is case-sensitive.
  std::vector<std::string> excludes;
  std::optional<std::uint64_t> maxArchiveSize;  // bytes; bigger archives are skipped
  // Levels of folders below the start folder whose archives are examined: 1 is the start
  // folder's own archives, 2 also those of its subfolders, 0 none.
  std::optional<std::uint32_t> maxDepth;
};

// The exclusion globs of a run, compiled once.
class WalkExclusions {
 public:
  WalkExclusions() = default;
  WalkExclusions(const std::vector<std::string>& globs, bool caseSensitive);

  bool Empty() const { return globs_.empty(); }
  // relative: the path below the start folder, "/" between components, ending in name.
  bool Excludes(std::string_view relative, std::string_view name, bool isFolder) const;

 private:
  struct Exclusion {
    PathGlob glob;
    bool onPath;       // matched against the relative path, not the name
    bool foldersOnly;  // written with a "/" at the end
  };
  std::vector<Exclusion> globs_;
};

// "4096", "64k", "10M", "2G", "1T" (k, M, G and T are powers of 1024, in either case, and may be
// followed by "B" or "iB"); nothing when the text is not such a size or does not fit 64 bits.
std::optional<std::uint64_t> ParseByteSize(std::string_view text);

}  // namespace orvalen
