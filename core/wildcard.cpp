/*
 * Compiles a wildcard pattern into a bit-parallel automaton and runs names through it. The
 * constructor gives a state to each pattern character except "*", and groups characters into
 * classes. Each class owns a mask of the states its character advances; "?" states appear in every
 * class's mask, and "*" sets a loop bit that keeps a state alive. Single-byte classes sit in a
 * 256-slot table and multi-byte ones in a sorted vector, so ClassOf finds a class by direct lookup
 * or binary search. Matches then shifts the whole state set one step per name character.
 */
#include "core/wildcard.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/text.h"

namespace orvalen {

namespace {

// A multi-byte UTF-8 sequence (at most four bytes) as one number.
std::uint32_t Packed(std::string_view text, std::size_t at, std::size_t length) {
  // The bytes are packed big-endian; for example, E2 82 AC gives 0xE282AC. Four bytes at most fit
  // the 32 bits.
  std::uint32_t key = 0;
  for (std::size_t k = 0; k < length; ++k) {
    key = key << 8 | static_cast<unsigned char>(text[at + k]);
  }
  return key;
}

void SetBit(std::vector<std::uint64_t>& bits, std::size_t offset, std::size_t state) {
  // offset is the word where a state set begins; the state then picks the word and the bit within
  // it.
  bits[offset + state / 64] |= std::uint64_t{1} << (state % 64);
}

}  // namespace

Wildcard::Wildcard(std::string_view pattern) {
  // One state before each character that is not "*", and one at the end.
  std::size_t states = 1;
  // "*" and "?" are single bytes, and every other character takes CharLength bytes. Example:
  // "a*b?" has 1 + 3 = 4 states, so final_ is 3.
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '*') ++states;
    i += pattern[i] == '*' || pattern[i] == '?' ? 1 : CharLength(pattern, i);
  }
  // The count is rounded up to whole 64-bit words, so 65 states need 2 words.
  words_ = (states + 63) / 64;
  final_ = states - 1;
  loops_.assign(words_, 0);
  AddClass();  // class 0: characters the pattern does not name

  std::size_t state = 0;
  std::vector<std::size_t> anyStates;
  std::unordered_map<std::uint32_t, std::uint32_t> wide;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*') {
      // The "*" loops on the state reached so far, so several stars in a row set the same bit.
      SetBit(loops_, 0, state);
      ++i;
      continue;
    }
    if (pattern[i] == '?') {
      // "?" states are collected and added to every class's mask at the end, once all classes
      // exist.
      anyStates.push_back(state++);
      ++i;
      continue;
    }
    const std::size_t length = CharLength(pattern, i);
    std::uint32_t cls = 0;
    if (length == 1) {
      std::uint32_t& slot = byteClass_[static_cast<unsigned char>(pattern[i])];
      // Class 0 is reserved for characters the pattern does not name, so a slot holding 0 means
      // this byte has no class yet.
      if (slot == 0) slot = AddClass();
      cls = slot;
    } else {
      const auto [it, added] = wide.try_emplace(Packed(pattern, i, length), 0);
      if (added) it->second = AddClass();
      cls = it->second;
    }
    // The class's mask gets the bit of the state this character leaves from.
    SetBit(masks_, cls * words_, state++);
    i += length;
  }
  // The vector is sorted by packed key so ClassOf can binary-search it; the keys are unique
  // because they come from a map.
  wideClass_.assign(wide.begin(), wide.end());
  std::sort(wideClass_.begin(), wideClass_.end());
  // "?" moves on whatever the character is.
  const std::size_t classes = masks_.size() / words_;
  for (std::size_t c = 0; c < classes; ++c) {
    for (const std::size_t s : anyStates) SetBit(masks_, c * words_, s);
  }
}

std::uint32_t Wildcard::AddClass() {
  masks_.resize(masks_.size() + words_, 0);
  return static_cast<std::uint32_t>(masks_.size() / words_ - 1);
}

std::uint32_t Wildcard::ClassOf(std::string_view name, std::size_t at, std::size_t length,
                                bool foldName) const {
  if (length == 1) {
    // Folding applies to single bytes only, so A-Z in the name can match a lowercased pattern
    // while multi-byte characters must already agree.
    const char c = foldName ? AsciiLower(name[at]) : name[at];
    return byteClass_[static_cast<unsigned char>(c)];
  }
  const std::uint32_t key = Packed(name, at, length);
  const auto it = std::lower_bound(wideClass_.begin(), wideClass_.end(),
                                   std::pair<std::uint32_t, std::uint32_t>(key, 0));
  // A sequence the pattern never names falls into class 0, which only "?" states advance on.
  return it != wideClass_.end() && it->first == key ? it->second : 0;
}

bool Wildcard::Matches(std::string_view name, bool foldName) const {
  constexpr std::size_t kInlineWords = 8;
  std::uint64_t inlineStates[kInlineWords] = {};
  std::unique_ptr<std::uint64_t[]> heapStates;
  std::uint64_t* states = inlineStates;
  // Up to 512 states fit on the stack; longer patterns take a zeroed heap buffer.
  if (words_ > kInlineWords) {
    heapStates = std::make_unique<std::uint64_t[]>(words_);
    states = heapStates.get();
  }
  // At the start only state 0, before the first pattern character, is live.
  states[0] = 1;
  const std::size_t finalWord = final_ / 64;
  const std::uint64_t finalBit = std::uint64_t{1} << (final_ % 64);
  // A pattern ending in "*" has matched once its last state is reached.
  const bool finalLoops = (loops_[finalWord] & finalBit) != 0;
  for (std::size_t at = 0; at < name.size();) {
    // Once a trailing "*" is reached, every remaining character keeps it, so the rest of the name
    // need not be read.
    if (finalLoops && (states[finalWord] & finalBit) != 0) return true;
    const std::size_t length =
        static_cast<unsigned char>(name[at]) < 0x80 ? 1 : CharLength(name, at);
    const std::uint64_t* mask = &masks_[ClassOf(name, at, length, foldName) * words_];
    std::uint64_t carry = 0;
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t moving = states[w] & mask[w];
      // Moving states shift one bit up, with the top bit carried into the next word, while looping
      // states stay where they are. Example: pattern "*a" and name "ba": "b" keeps state 0 through
      // its loop, then "a" sets state 1 and keeps 0.
      const std::uint64_t next = (moving << 1 | carry) | (states[w] & loops_[w]);
      carry = moving >> 63;
      states[w] = next;
      any |= next;
    }
    // An empty state set can never revive, so the name fails early.
    if (any == 0) return false;
    at += length;
  }
  return (states[finalWord] & finalBit) != 0;
}

}  // namespace orvalen
