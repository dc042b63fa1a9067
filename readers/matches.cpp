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

std::string_view MatchCollector::Normalise(std::string_view path) {
  path_.assign(path);
  // The usual path: "/" between components, never two in a row, none at either end.
  if (path_.find('\\') == std::string::npos) {
    bool tidy = !path_.empty() && path_.back() != '/';
    for (std::size_t at = path_.find('/'); tidy && at != std::string::npos;
         at = path_.find('/', at + 1)) {
      tidy = at > 0 && path_[at - 1] != '\\';
      path_[at] = '\\';
    }
    if (tidy) return path_;
  }
  // Squeezed in place: the write position never passes the read position.
  std::size_t n = 0;
  for (char c : path_) {
    if (c == '/') c = '\\';
    if (c == '\\' && (n == 0 || path_[n - 1] == '\\')) continue;
    path_[n++] = c;
  }
  if (n > 0 && path_[n - 1] == '\\') --n;
  path_.resize(n);
  return path_;
}

void MatchCollector::Add(std::string_view path, bool isFolder) {
  const bool endsInSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  if (!folderTarget_) {
    // Most entries are no hit: their last component is tested before the path is rewritten.
    if (isFolder || endsInSeparator || path.empty()) return;
    if (!pattern_.MatchesLastComponent(path)) return;
    // Room for a few hits at once: most archives with a hit have several.
    if (matches_.empty()) matches_.reserve(16);
    matches_.emplace_back(Normalise(path));
    return;
  }
  const std::string_view entry = Normalise(path);
  if (entry.empty()) return;
  const std::size_t cut = isFolder || endsInSeparator ? entry.size() : entry.rfind('\\');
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
