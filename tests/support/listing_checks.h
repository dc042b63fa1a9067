// What must hold of a reader's lists whatever the bytes were: checked by the fuzz targets and by
// the corruption test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "readers/matches.h"
#include "search/text.h"

namespace orvalen::test {

// The fault of one listed path, or "".
inline std::string PathFault(std::string_view path) {
  if (path.empty()) return "empty path";
  if (!IsValidUtf8(path)) return "path is not UTF-8";
  if (path.front() == '\\' || path.back() == '\\') return "separator at an end";
  if (path.find("\\\\") != std::string_view::npos) return "empty component";
  if (path.find('/') != std::string_view::npos) return "slash left in the path";
  return {};
}

// The first fault of the file and folder lists of one archive of fileSize bytes, or "": every
// path well formed, each folder once (ASCII case ignored), every folder a file's path shows
// among the folders, and never more files than bytes.
inline std::string ListingFault(const MatchList& files, const MatchList& folders,
                                std::size_t fileSize) {
  struct FoldedHash {
    std::size_t operator()(const std::string& s) const {
      return std::hash<std::string>()(AsciiLowered(s));
    }
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const {
      return EqualsIgnoringAsciiCase(a, b);
    }
  };
  std::unordered_set<std::string, FoldedHash, FoldedEqual> seen;
  if (files.size() > fileSize) return "more files than bytes";
  for (const std::string& folder : folders) {
    if (std::string fault = PathFault(folder); !fault.empty()) return fault + ": " + folder;
    if (!seen.insert(folder).second) return "folder listed twice: " + folder;
  }
  for (const std::string& path : files) {
    if (std::string fault = PathFault(path); !fault.empty()) return fault + ": " + path;
    for (std::size_t cut = path.find('\\'); cut != std::string::npos;
         cut = path.find('\\', cut + 1)) {
      if (seen.count(path.substr(0, cut)) == 0) return "implied folder missing: " + path;
    }
  }
  return {};
}

}  // namespace orvalen::test
