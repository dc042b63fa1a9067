// What must hold of a reader's lists whatever the bytes were: checked by the fuzz targets and by
// the corruption test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "readers/matches.h"
#include "core/text.h"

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
// path well formed, each folder once (ASCII case ignored) and after its parent, every file's
// folder among the folders unless the folder list was cut at its budget, and never more files
// than bytes. Linear in the size of the lists.
inline std::string ListingFault(const MatchList& files, const MatchList& folders,
                                std::size_t fileSize) {
  struct FoldedHash {
    std::size_t operator()(std::string_view s) const {
      std::size_t h = 14695981039346656037ULL;
      for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ULL;
      return h;
    }
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
      return EqualsIgnoringAsciiCase(a, b);
    }
  };
  const auto parentOf = [](std::string_view path) {
    const std::size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
  };
  std::unordered_set<std::string_view, FoldedHash, FoldedEqual> seen;
  if (files.size() > fileSize) return "more files than bytes";
  std::size_t folderBytes = 0;
  for (const std::string& folder : folders) {
    if (std::string fault = PathFault(folder); !fault.empty()) return fault + ": " + folder;
    const std::string_view parent = parentOf(folder);
    if (!parent.empty() && seen.count(parent) == 0) return "folder before its parent: " + folder;
    if (!seen.insert(folder).second) return "folder listed twice: " + folder;
    folderBytes += folder.size();
  }
  const bool cut = folderBytes + 65536 >= MatchCollector::kFolderBytesFloor;
  for (const std::string& path : files) {
    if (std::string fault = PathFault(path); !fault.empty()) return fault + ": " + path;
    const std::string_view parent = parentOf(path);
    if (!cut && !parent.empty() && seen.count(parent) == 0)
      return "implied folder missing: " + path;
  }
  return {};
}

}  // namespace orvalen::test
