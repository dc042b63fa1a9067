// A wildcard pattern run over a name in one pass, whatever the pattern's shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalen {

// "*" any run of characters, "?" one character, every other character itself, characters cut
// as CharLength cuts them. The pattern's positions are states, one bit each, and the whole set
// advances by one name character at a time, so a match costs the name's length times the
// pattern's length over 64: long names against long patterns stay cheap, and there is no
// backtracking to go quadratic.
class Wildcard {
 public:
  explicit Wildcard(std::string_view pattern);

  // foldName: lowercase the name's A-Z first, for a pattern that is lowercased already.
  bool Matches(std::string_view name, bool foldName) const;

 private:
  // Which pattern characters a name character is: an index into masks_ (0: only the "?"s).
  std::uint32_t ClassOf(std::string_view name, std::size_t at, std::size_t length,
                        bool foldName) const;
  std::uint32_t AddClass();

  std::size_t words_ = 1;             // 64-bit words per set of states
  std::size_t final_ = 0;             // the state reached after the last pattern character
  std::vector<std::uint64_t> loops_;  // states a "*" lets stay where they are
  std::vector<std::uint64_t> masks_;  // per class: the states that its character moves on
  std::array<std::uint32_t, 256> byteClass_{};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wideClass_;  // sorted: sequence, class
};

}  // namespace orvalen
