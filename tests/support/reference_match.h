// The plain definition of wildcard matching, against which the fast matchers are checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace orvalen::test
