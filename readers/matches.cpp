#include "readers/matches.h"

#include "core/text.h"
#include "readers/codepages.h"
#include "readers/names.h"

namespace orvalen {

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

void MatchCollector::AddLegacy(std::string_view raw, bool isFolder, const LegacyNameRule& rule) {
  if (!encoding_.IsAuto()) {
    if (encoding_.KeepsAscii() && IsAscii(raw)) {
      Collect(raw, isFolder);
    } else {
      legacyCodePage_ = encoding_.Page();
      Collect(DecodeWithCodePage(raw, encoding_.Page()), isFolder);
    }
    return;
  }
  if (IsAscii(raw) || IsValidUtf8(raw)) {
    Add(raw, isFolder);
    return;
  }
  if (waiting_.empty()) rule_ = rule;
  Wait(raw, isFolder, true);
}

void MatchCollector::Wait(std::string_view name, bool isFolder, bool legacy) {
  waitingBytes_.append(name);
  waiting_.push_back({waitingBytes_.size(), isFolder, legacy});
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
      if (w.legacy) {
        Collect(DecodeWithCodePage(nameOf(start, w), page), w.isFolder);
      } else {
        Collect(nameOf(start, w), w.isFolder);
      }
      start = w.end;
    }
    waitingBytes_.clear();
  }
  return std::move(matches_);
}

void MatchCollector::Collect(std::string_view path, bool isFolder) {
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
  nameBytes_ += entry.size();
  const std::size_t cut = isFolder || endsInSeparator ? entry.size() : entry.rfind('\\');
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
