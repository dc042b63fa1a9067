/*
 * Matches names against a pattern lowercased once, ignoring ASCII case. The constructor sorts the
 * pattern into a shape: a literal, all stars, one leading or trailing star around wildcard-free
 * valid UTF-8 (a suffix or a prefix), or general, left to the Wildcard matcher.
 * MatchesLastComponent tests a separator-free literal or suffix at the path's end before it cuts
 * out the last component.
 */
#include "core/pattern.h"

#include "core/text.h"

namespace orvalen {

namespace {

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The first argument must already be lowercased; only the name is folded, and only its ASCII
// letters, with other bytes compared as they are.
bool EqualFolded(std::string_view loweredLiteral, std::string_view name) {
  if (loweredLiteral.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (loweredLiteral[i] != AsciiLower(name[i])) return false;
  }
  return true;
}

bool IsEntrySeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

}  // namespace

// general_ is built from lowered_, so lowered_ must stay declared before it. For example, "*.TXT"
// becomes the suffix ".txt", "**" matches everything, "a*b" is general, and "" is a literal that
// only the empty name matches.
NamePattern::NamePattern(std::string_view pattern)
    : lowered_(AsciiLowered(pattern)), general_(lowered_) {
  const std::string_view p = lowered_;
  if (!HasWildcard(p)) {
    shape_ = Shape::kLiteral;
    literal_ = p;
  } else if (p.find_first_not_of('*') == std::string_view::npos) {
    shape_ = Shape::kEverything;
  } else if (p.front() == '*' && !HasWildcard(p.substr(1)) && IsValidUtf8(p.substr(1))) {
    shape_ = Shape::kSuffix;
    literal_ = p.substr(1);
  } else if (p.back() == '*' && !HasWildcard(p.substr(0, p.size() - 1)) &&
             IsValidUtf8(p.substr(0, p.size() - 1))) {
    shape_ = Shape::kPrefix;
    literal_ = p.substr(0, p.size() - 1);
  } else {
    shape_ = Shape::kGeneral;
  }
  for (char c : literal_) literalHasSeparator_ = literalHasSeparator_ || IsEntrySeparator(c);
}

bool NamePattern::Matches(std::string_view name) const {
  switch (shape_) {
    case Shape::kEverything:
      return true;
    case Shape::kLiteral:
      return EqualFolded(literal_, name);
    case Shape::kSuffix:
      return name.size() >= literal_.size() &&
             EqualFolded(literal_, name.substr(name.size() - literal_.size()));
    case Shape::kPrefix:
      return name.size() >= literal_.size() &&
             EqualFolded(literal_, name.substr(0, literal_.size()));
    case Shape::kGeneral:
      break;
  }
  return general_.Matches(name, true);
}

bool NamePattern::MatchesLastComponent(std::string_view path) const {
  // With the literal "a.txt", the path "docs\a.txt" has "\" before its last five bytes, so it
  // matches; "xa.txt" has "x" there, so it fails without scanning for the last component.
  if (!literalHasSeparator_ && path.size() >= literal_.size()) {
    const std::size_t at = path.size() - literal_.size();
    const std::string_view end = path.substr(at);
    // The path's end lies inside its last component, which ends as the literal does.
    if (shape_ == Shape::kSuffix) return EqualFolded(literal_, end);
    if (shape_ == Shape::kLiteral) {
      return (at == 0 || IsEntrySeparator(path[at - 1])) && EqualFolded(literal_, end);
    }
  }
  std::size_t start = path.size();
  while (start > 0 && !IsEntrySeparator(path[start - 1])) --start;
  return Matches(path.substr(start));
}

}  // namespace orvalen
