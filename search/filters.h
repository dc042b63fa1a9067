// What a walk leaves out: folders and archive files by name or path, archives by size, folders
// by depth; and which hits a run keeps by their size and time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/glob.h"
#include "core/hooks.h"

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

// Which hits are kept, by what the archive's catalogue tells of each. A detail the catalogue
// does not give (the format stores none, a folder that only appears in other entries' paths)
// keeps its hit, and a folder hit has no size, so the size bounds never drop one.
struct EntryFilters {
  std::optional<std::uint64_t> minSize;  // unpacked bytes; kept when at least this
  std::optional<std::uint64_t> maxSize;  // kept when at most this
  std::optional<std::int64_t> newer;     // seconds since 1970 UTC; kept when modified at or after
  std::optional<std::int64_t> older;     // kept when modified before

  bool Empty() const { return !minSize && !maxSize && !newer && !older; }
  bool Keeps(const EntryDetails& details, bool folderTarget) const;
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

// A point in time as seconds since 1970-01-01 UTC: a date "2024-01-31" (its midnight), a date and
// time "2024-01-31T12:00" or "2024-01-31 12:00:30", local time unless followed by "Z" or an
// offset ("+02:00", "-0500", "+02"); or a duration back from now, a whole number with s, m, h, d
// or w ("30d": 30 days before now). Nothing when the text is none of these, names a day or time
// that does not exist, or does not fit.
std::optional<std::int64_t> ParseTimePoint(std::string_view text, std::int64_t now);

}  // namespace orvalen
