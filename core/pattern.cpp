#include "core/pattern.h"

#include "core/text.h"

namespace orvalen {

namespace {

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool EqualFolded(std::string_view loweredLiteral, std::string_view name) {
  if (loweredLiteral.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (loweredLiteral[i] != AsciiLower(name[i])) return false;
  }
  return true;
}

// MatchesPattern with the name lowercased on the fly; lowercasing changes single bytes only.
bool MatchesFolded(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t s = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starS = 0;
  while (s < name.size()) {
    const std::size_t n = CharLength(name, s);
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starS = s;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      s += n;
    } else if (p < pattern.size() &&
               (n == 1 ? CharLength(pattern, p) == 1 && pattern[p] == AsciiLower(name[s])
                       : SameCharacterAt(pattern, p, name, s, n))) {
      p += n;
      s += n;
    } else if (starP != std::string_view::npos) {
      starS += CharLength(name, starS);
      s = starS;
      p = starP;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool IsEntrySeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : lowered_(AsciiLowered(pattern)) {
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
  return MatchesFolded(lowered_, name);
}

bool NamePattern::MatchesLastComponent(std::string_view path) const {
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
