#include "readers/matches.h"

#include "search/text.h"

namespace orvalen {

void MatchCollector::Add(std::string_view path, bool isFolder) {
  // "\" between components, never two in a row, none at either end.
  path_.clear();
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && (path_.empty() || path_.back() == '\\')) continue;
    path_ += c;
  }
  if (!path_.empty() && path_.back() == '\\') {
    isFolder = true;
    path_.pop_back();
  }
  const std::string_view entry = path_;
  if (entry.empty()) return;

  if (!folderTarget_) {
    if (!isFolder && pattern_.Matches(LastComponent(entry))) matches_.emplace_back(entry);
    return;
  }
  nameBytes_ += entry.size();
  const std::size_t cut = isFolder ? entry.size() : entry.rfind('\\');
  if (cut == std::string_view::npos || cut == 0) return;
  AddFolder(entry.substr(0, cut));
}

void MatchCollector::AddFolder(std::string_view folder) {
  // From the outside in: each folder is found or numbered by its parent's number and its own
  // name, so a path costs its length once, however deep it is.
  std::uint32_t parent = 0;
  for (std::size_t from = 0; from < folder.size();) {
    std::size_t next = folder.find('\\', from);
    if (next == std::string_view::npos) next = folder.size();
    key_.clear();
    for (int shift = 0; shift < 32; shift += 8) key_ += static_cast<char>((parent >> shift) & 0xFF);
    for (char c : folder.substr(from, next - from)) key_ += AsciiLower(c);
    const auto [it, added] =
        folderIds_.try_emplace(key_, static_cast<std::uint32_t>(folderIds_.size() + 1));
    parent = it->second;
    from = next + 1;
    if (!added) continue;
    // The first entry that shows a folder gives its spelling.
    const std::string_view prefix = folder.substr(0, next);
    if (!pattern_.Matches(LastComponent(prefix))) continue;
    // Past the budget no folder is kept, so every kept folder's parents are kept before it.
    const std::size_t budget = kFolderBytesFloor + kFolderBytesPerNameByte * nameBytes_;
    if (full_ || folderBytes_ + prefix.size() > budget) {
      full_ = true;
      continue;
    }
    folderBytes_ += prefix.size();
    matches_.emplace_back(prefix);
  }
}

}  // namespace orvalen
