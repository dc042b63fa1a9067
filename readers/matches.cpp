#include "readers/matches.h"

#include "search/text.h"

namespace orvalen {

std::size_t MatchCollector::FoldedHash::operator()(std::string_view text) const noexcept {
  std::size_t h = 14695981039346656037ULL;
  for (char c : text) {
    h ^= static_cast<unsigned char>(AsciiLower(c));
    h *= 1099511628211ULL;
  }
  return h;
}

bool MatchCollector::FoldedEqual::operator()(std::string_view a,
                                             std::string_view b) const noexcept {
  return EqualsIgnoringAsciiCase(a, b);
}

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
  const std::size_t cut = isFolder ? entry.size() : entry.rfind('\\');
  if (cut == std::string_view::npos || cut == 0) return;
  AddFolder(entry.substr(0, cut));
}

void MatchCollector::AddFolder(std::string_view folder) {
  // Find the deepest ancestor already seen; every ancestor of a seen folder was seen with it.
  std::size_t known = 0;
  for (std::size_t cut = folder.size();;) {
    if (seenFolders_.find(folder.substr(0, cut)) != seenFolders_.end()) {
      known = cut;
      break;
    }
    const std::size_t sep = folder.rfind('\\', cut - 1);
    if (sep == std::string_view::npos || sep == 0) break;
    cut = sep;
  }
  // Add the unseen folders from the outside in, each spelt as the entry that first shows it.
  for (std::size_t from = known; from < folder.size();) {
    std::size_t next = folder.find('\\', from + 1);
    if (next == std::string_view::npos) next = folder.size();
    const std::string_view prefix = folder.substr(0, next);
    from = next;
    seenFolders_.emplace(prefix);
    if (pattern_.Matches(LastComponent(prefix))) matches_.emplace_back(prefix);
  }
}

}  // namespace orvalen
