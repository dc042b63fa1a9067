#include "readers/matches.h"

#include <stdexcept>

#include "core/text.h"
#include "readers/codepages.h"
#include "readers/names.h"

namespace orvalen {

MatchList::MatchList(std::initializer_list<std::string_view> paths) {
  for (const std::string_view path : paths) push_back(path);
}

void MatchList::push_back(std::string_view path) {
  AddText(path);
  AddSlice(path.size());
}

void MatchList::clear() {
  text_.clear();
  texts_.clear();
  slices_.clear();
  details_.clear();
}

const EntryDetails& MatchList::Details(std::size_t i) const {
  static const EntryDetails kUnknown;
  return i < details_.size() ? details_[i] : kUnknown;
}

void MatchList::SetLastDetails(const EntryDetails& details) {
  if (slices_.empty()) return;
  details_.resize(slices_.size());
  details_.back() = details;
}

void MatchList::AddText(std::string_view text) {
  if (texts_.size() >= UINT32_MAX || text.size() > UINT32_MAX) throw std::length_error("paths");
  texts_.push_back(text_.size());
  text_ += text;
}

void MatchList::AddSlice(std::size_t length) {
  slices_.push_back(
      {static_cast<std::uint32_t>(texts_.size() - 1), static_cast<std::uint32_t>(length)});
}

bool operator==(const MatchList& a, const MatchList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.Path(i) != b.Path(i)) return false;
  }
  return true;
}

bool operator==(const MatchList& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.Path(i) != b[i]) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const MatchList& list) {
  out << '{';
  for (std::size_t i = 0; i < list.size(); ++i)
    out << (i == 0 ? " \"" : ", \"") << list.Path(i) << '"';
  return out << " }";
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

bool MatchCollector::AddLegacy(std::string_view raw, bool isFolder, const LegacyNameRule& rule) {
  if (!encoding_.IsAuto()) {
    if (encoding_.KeepsAscii() && IsAscii(raw)) return Collect(raw, isFolder);
    legacyCodePage_ = encoding_.Page();
    return Collect(DecodeWithCodePage(raw, encoding_.Page()), isFolder);
  }
  if (IsAscii(raw) || IsValidUtf8(raw)) return Add(raw, isFolder);
  if (waiting_.empty()) rule_ = rule;
  return Wait(raw, isFolder, true);
}

bool MatchCollector::Wait(std::string_view name, bool isFolder, bool legacy) {
  waitingBytes_.append(name);
  waiting_.push_back({waitingBytes_.size(), isFolder, legacy, false, false, {}, {}});
  // Until decoded, any file entry may be a hit (a last byte 0x5C may be half of a character).
  const bool file = !isFolder && !name.empty();
  hit_ = !folderTarget_ && file;
  return inner_ != nullptr && file;
}

MatchList MatchCollector::Take() {
  if (!waiting_.empty()) {
    const std::string_view bytes = waitingBytes_;
    const auto nameOf = [&bytes](std::size_t start, const Waiting& w) {
      return bytes.substr(start, w.end - start);
    };
    std::vector<std::string_view> legacy;
    std::size_t start = 0;
    for (const Waiting& w : waiting_) {
      if (w.legacy) legacy.push_back(nameOf(start, w));
      start = w.end;
    }
    legacyCodePage_ = DetectCodePage(legacy, rule_, encoding_.Locale());
    const std::string& page = legacyCodePage_;
    const std::vector<Waiting> waiting = std::move(waiting_);
    waiting_.clear();
    start = 0;
    for (const Waiting& w : waiting) {
      const bool inner = w.legacy ? Collect(DecodeWithCodePage(nameOf(start, w), page), w.isFolder)
                                  : Collect(nameOf(start, w), w.isFolder);
      if (inner && w.hasStored) {
        stored_ = w.stored;
        hasStored_ = true;
      }
      if (hit_ && w.hasDetails) matches_.SetLastDetails(w.details);
      start = w.end;
    }
    waitingBytes_.clear();
  }
  PassInner();
  return std::move(matches_);
}

void MatchCollector::PassInner() {
  if (innerPath_.empty()) return;
  inner_->InnerArchive(innerPath_, hasStored_ ? &stored_ : nullptr);
  innerPath_.clear();
  hasStored_ = false;
}

bool MatchCollector::Collect(std::string_view path, bool isFolder) {
  hit_ = false;
  if (entries_ != nullptr) entries_->Entry(path, isFolder);
  const bool endsInSeparator = !path.empty() && (path.back() == '/' || path.back() == '\\');
  bool inner = false;
  if (inner_ != nullptr) {
    PassInner();
    if (!isFolder && !endsInSeparator && !path.empty()) {
      const std::size_t slash = path.find_last_of("/\\");
      const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
      if (inner_->IsInnerArchiveName(name)) {
        innerPath_.assign(Normalise(path));
        inner = !innerPath_.empty();
      }
    }
  }
  if (!folderTarget_) {
    // Most entries are no hit: a last component is tested before the path is rewritten.
    if (isFolder || endsInSeparator || path.empty()) return inner;
    if (pattern_.WholePath() ? !pattern_.MayMatch(path) : !pattern_.Matches(path)) return inner;
    const std::string_view entry = Normalise(path);
    if (pattern_.WholePath() && !pattern_.Matches(entry)) return inner;
    matches_.push_back(entry);
    hit_ = true;
    return inner;
  }
  // The folders an entry shows: all of a folder entry, all but the last component of a file.
  // Only the folders that match and the folders above them are numbered, as a folder below
  // every match is never listed: most entries are no hit, and they are tested before the path
  // is rewritten or looked up.
  const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
  std::size_t folders = path.size();
  if (!isFolder && !endsInSeparator) {
    while (folders > 0 && !isSeparator(path[folders - 1])) --folders;
  }
  if (pattern_.WholePath()) {
    // A whole-path pattern sees each folder's tidy path, so the path is tidied first.
    if (folders == 0) return inner;
    const std::string_view tidy = Normalise(path.substr(0, folders));
    std::size_t deepest = 0;
    for (std::size_t end = tidy.find('\\');; end = tidy.find('\\', end + 1)) {
      const std::size_t cut = end == std::string_view::npos ? tidy.size() : end;
      if (pattern_.Matches(tidy.substr(0, cut))) deepest = cut;
      if (end == std::string_view::npos) break;
    }
    if (deepest > 0) AddFolder(tidy.substr(0, deepest));
    return inner;
  }
  std::size_t deepestMatch = 0;
  for (std::size_t at = 0; at < folders;) {
    std::size_t next = at;
    while (next < folders && !isSeparator(path[next])) ++next;
    if (next > at && pattern_.Matches(path.substr(at, next - at))) deepestMatch = next;
    at = next + 1;
  }
  if (deepestMatch != 0) AddFolder(Normalise(path.substr(0, deepestMatch)));
  return inner;
}

bool MatchCollector::FolderMatches(std::string_view folder, std::size_t start,
                                   std::size_t end) const {
  return pattern_.WholePath() ? pattern_.Matches(folder.substr(0, end))
                              : pattern_.Matches(folder.substr(start, end - start));
}

void MatchCollector::AddFolder(std::string_view folder) {
  // The folders this path shares with the one before, byte for byte, are known already.
  std::size_t same = 0;
  std::size_t known = 0;  // components of folder that are previous_'s too
  const std::size_t limit = std::min(folder.size(), previous_.size());
  while (same < limit && folder[same] == previous_[same]) {
    if (folder[same] == '\\') ++known;
    ++same;
  }
  const bool wholeComponent = same == limit && (same == folder.size() || folder[same] == '\\') &&
                              (same == previous_.size() || previous_[same] == '\\');
  if (wholeComponent && same > 0) ++known;
  std::size_t from = 0;
  for (std::size_t k = 0; k < known; ++k) from = folder.find('\\', from) + 1;
  if (known > 0 && from == 0) from = folder.size() + 1;  // every component is known
  previousIds_.resize(known);
  std::uint32_t parent = known > 0 ? previousIds_.back() : FolderSet::kTop;

  // From the outside in: each folder is found or numbered by its parent's number and its own
  // name, so a path costs its length once, however deep it is. Once one is new, so are the rest.
  bool kept = false;  // whether matches_ holds this path yet
  const auto keep = [&](std::size_t end) {
    if (!kept) matches_.AddText(folder);
    kept = true;
    matches_.AddSlice(end);
  };
  while (from < folder.size()) {
    std::size_t next = folder.find('\\', from);
    if (next == std::string_view::npos) next = folder.size();
    const std::string_view name = folder.substr(from, next - from);
    bool added = false;
    parent = folders_.Find(parent, name, added);
    previousIds_.push_back(parent);
    from = next + 1;
    if (!added) continue;
    // The first entry that shows a folder gives its spelling.
    if (FolderMatches(folder, next - name.size(), next)) keep(next);
    if (from >= folder.size()) break;
    newNames_.clear();
    newEnds_.clear();
    for (std::size_t at = from; at < folder.size();) {
      std::size_t end = folder.find('\\', at);
      if (end == std::string_view::npos) end = folder.size();
      newNames_.push_back(folder.substr(at, end - at));
      newEnds_.push_back(end);
      at = end + 1;
    }
    folders_.AddInside(parent, newNames_);
    for (std::size_t k = 0; k < newNames_.size(); ++k) {
      previousIds_.push_back(++parent);
      if (FolderMatches(folder, newEnds_[k] - newNames_[k].size(), newEnds_[k])) keep(newEnds_[k]);
    }
    break;
  }
  previous_.assign(folder);
}

}  // namespace orvalen
