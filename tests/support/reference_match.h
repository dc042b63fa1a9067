// The plain definition of wildcard matching, against which the fast matchers are checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace orvalen::test {

// "*" tries every split at a character boundary, shortest first; "?" takes one character; any
// other character matches the same character. Characters are as CharLength cuts them. Each
// (pattern, name) suffix pair is answered once, so patterns full of stars stay polynomial.
class ReferenceMatcher {
 public:
  ReferenceMatcher(std::string_view pattern, std::string_view name)
      : p_(pattern), s_(name), memo_((pattern.size() + 1) * (name.size() + 1), kUnknown) {}

  bool Matches() { return From(0, 0); }

 private:
  static constexpr char kUnknown = '?';
  static constexpr char kYes = 'y';
  static constexpr char kNo = 'n';

  bool From(std::size_t i, std::size_t j) {
    const std::size_t at = i * (s_.size() + 1) + j;
    if (memo_[at] == kUnknown) memo_[at] = Compute(i, j) ? kYes : kNo;
    return memo_[at] == kYes;
  }

  bool Compute(std::size_t i, std::size_t j) {
    if (i == p_.size()) return j == s_.size();
    if (p_[i] == '*') {
      for (std::size_t k = j;; k += CharLength(s_, k)) {
        if (From(i + 1, k)) return true;
        if (k >= s_.size()) return false;
      }
    }
    if (j == s_.size()) return false;
    const std::size_t n = CharLength(s_, j);
    if (p_[i] == '?') return From(i + 1, j + n);
    return CharLength(p_, i) == n && p_.substr(i, n) == s_.substr(j, n) && From(i + n, j + n);
  }

  std::string_view p_;
  std::string_view s_;
  std::string memo_;
};

inline bool ReferenceMatch(std::string_view pattern, std::string_view name) {
  return ReferenceMatcher(pattern, name).Matches();
}

// A glob over a path, plainly: the glob's components are split at "/" and "\\" (empty ones
// dropped), the path's at separator (empty ones kept; the empty path has none); "**" takes any
// number of the path's components, every other component of the glob one, matched as
// ReferenceMatch matches names (both sides ASCII-lowered unless caseSensitive).
inline bool ReferencePathMatch(std::string_view glob, std::string_view path, bool caseSensitive,
                               char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (std::size_t i = 0; i <= glob.size(); ++i) {
    if (i == glob.size() || glob[i] == '/' || glob[i] == '\\') {
      if (!part.empty()) parts.push_back(caseSensitive ? part : AsciiLowered(part));
      part.clear();
    } else {
      part += glob[i];
    }
  }
  std::vector<std::string> names;
  if (!path.empty()) {
    std::string name;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == separator) {
        names.push_back(caseSensitive ? name : AsciiLowered(name));
        name.clear();
      } else {
        name += path[i];
      }
    }
  }
  // memo[p * (names + 1) + n]: 0 unknown, 1 no, 2 yes.
  std::vector<char> memo((parts.size() + 1) * (names.size() + 1), 0);
  const auto from = [&](const auto& self, std::size_t p, std::size_t n) -> bool {
    char& known = memo[p * (names.size() + 1) + n];
    if (known == 0) {
      bool yes = false;
      if (p == parts.size()) {
        yes = n == names.size();
      } else if (parts[p] == "**") {
        for (std::size_t k = n; k <= names.size() && !yes; ++k) yes = self(self, p + 1, k);
      } else {
        yes = n < names.size() && ReferenceMatch(parts[p], names[n]) && self(self, p + 1, n + 1);
      }
      known = yes ? 2 : 1;
    }
    return known == 2;
  };
  return from(from, 0, 0);
}

}  // namespace orvalen::test
