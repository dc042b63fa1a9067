/*
 * Matches names and paths against globs. NameGlob hands a case-ignoring glob to NamePattern and
 * matches a case-sensitive one itself, by plain comparison when it has no wildcard. PathGlob
 * splits its glob into one NameGlob per component, with an empty slot for "**", and matches a path
 * one component at a time after a quick test of its literal tail.
 */
#include "core/glob.h"

#include "core/text.h"

namespace orvalen {

// Only the member the case mode uses is built from the glob; the other is built from an empty
// view.
NameGlob::NameGlob(std::string_view glob, bool caseSensitive)
    : caseSensitive_(caseSensitive),
      literal_(glob.find_first_of("*?") == std::string_view::npos),
      folded_(caseSensitive ? std::string_view{} : glob),
      glob_(caseSensitive ? glob : std::string_view{}) {}

bool NameGlob::Matches(std::string_view name) const {
  if (!caseSensitive_) return folded_.Matches(name);
  return literal_ ? name == glob_ : MatchesPattern(glob_, name);
}

PathGlob::PathGlob(std::string_view glob, bool caseSensitive, char separator)
    : separator_(separator), caseSensitive_(caseSensitive) {
  std::string_view last;
  // from runs up to glob.size() inclusive so that the last component is taken; empty components
  // from leading, trailing or doubled separators are dropped.
  for (std::size_t from = 0; from <= glob.size();) {
    std::size_t end = glob.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = glob.size();
    const std::string_view part = glob.substr(from, end - from);
    if (part == "**") {
      // Two in a row say no more than one.
      if (parts_.empty() || parts_.back()) parts_.emplace_back();
      last = {};
    } else if (!part.empty()) {
      parts_.emplace_back(std::in_place, part, caseSensitive);
      last = part;
    }
    from = end + 1;
  }
  const std::size_t wildcard = last.find_last_of("*?");
  tail_ = wildcard == std::string_view::npos ? last : last.substr(wildcard + 1);
  if (!caseSensitive) tail_ = AsciiLowered(tail_);
}

bool PathGlob::EndMatches(std::string_view path) const {
  if (path.size() < tail_.size()) return false;
  const std::string_view end = path.substr(path.size() - tail_.size());
  return caseSensitive_ ? end == tail_ : EqualsIgnoringAsciiCase(end, tail_);
}

bool PathGlob::Matches(std::string_view path) const {
  // The wildcard walk of MatchesPattern, with components for characters and "**" for "*":
  // a mismatch lets the last "**" take one more component, so no component is tried twice
  // against the same part of the glob after that "**".
  constexpr std::size_t kNone = std::string_view::npos;
  const auto endOf = [&](std::size_t at) {
    const std::size_t end = path.find(separator_, at);
    return end == std::string_view::npos ? path.size() : end;
  };
  const auto after = [&](std::size_t at) {
    const std::size_t end = endOf(at);
    return end == path.size() ? kNone : end + 1;
  };
  if (!EndMatches(path)) return false;
  std::size_t p = 0;
  // An empty path has no components, so it matches only when every part is "**".
  std::size_t s = path.empty() ? kNone : 0;
  std::size_t starP = kNone;
  std::size_t starS = 0;
  while (s != kNone) {
    if (p < parts_.size() && !parts_[p]) {
      starP = ++p;
      starS = s;
    } else if (p < parts_.size() && parts_[p]->Matches(path.substr(s, endOf(s) - s))) {
      ++p;
      s = after(s);
    } else if (starP != kNone) {
      starS = after(starS);
      s = starS;
      p = starP;
    } else {
      return false;
    }
  }
  while (p < parts_.size() && !parts_[p]) ++p;
  return p == parts_.size();
}

}  // namespace orvalen
