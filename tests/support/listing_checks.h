// What must hold of a reader's lists whatever the bytes were: checked by the fuzz targets and by
// the corruption test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/text.h"
#include "core/unicode.h"
#include "readers/matches.h"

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
// path well formed, each folder once (case folded) and after its parent, every file's folder
// among the folders, and never more files than bytes. Linear in the size of the lists.
inline std::string ListingFault(const MatchList& files, const MatchList& folders,
                                std::size_t fileSize) {
  const auto parentOf = [](std::string_view path) {
    const std::size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
  };
  const auto folded = [](std::string_view path) {
    std::string key;
    AppendCaseFolded(key, path);
    return key;
  };
  std::unordered_set<std::string> seen;
  if (files.size() > fileSize) return "more files than bytes";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string_view folder = folders.Path(i);
    if (std::string fault = PathFault(folder); !fault.empty()) return fault + ": " + folders[i];
    const std::string_view parent = parentOf(folder);
    if (!parent.empty() && seen.count(folded(parent)) == 0) {
      return "folder before its parent: " + folders[i];
    }
    if (!seen.insert(folded(folder)).second) return "folder listed twice: " + folders[i];
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files.Path(i);
    if (std::string fault = PathFault(path); !fault.empty()) return fault + ": " + files[i];
    const std::string_view parent = parentOf(path);
    if (!parent.empty() && seen.count(folded(parent)) == 0) {
      return "implied folder missing: " + files[i];
    }
  }
  return {};
}

}  // namespace orvalen::test
