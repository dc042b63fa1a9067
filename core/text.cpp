/*
 * Implements the shared byte-level text helpers: measuring and validating UTF-8 characters, the
 * whole-name wildcard entry point, 1-based substring search that folds case through a 256-entry
 * table, little-endian decoding, and splitting in-archive paths on "\" and ":". CharLength defines
 * what a character is. IsValidUtf8, SameCharacterAt and the wildcard matcher all cut text with it,
 * so a byte it rejects stands alone everywhere. PosFrom and LastPos use 1-based positions with a
 * miss value. The path splitters scan from the end and return views into the caller's text, so
 * that text must outlive the views.
 */
#include "core/text.h"

#include <array>

#include "core/wildcard.h"

namespace orvalen {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Upper-case folding of the Windows-1251 code page: ASCII and Cyrillic letters.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  // The table starts as the identity, so any byte not changed below folds to itself. Then a-z and
  // the range 0xE0-0xFF each move down by 32.
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFF; ++c)
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 32);
  // Bytes outside the two shifted ranges are paired one by one here.
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9D] = 0x8D;
  t[0x9E] = 0x8E;
  t[0x9F] = 0x8F;
  t[0xA2] = 0xA1;
  t[0xB3] = 0xB2;
  t[0xB4] = 0xA5;
  t[0xB8] = 0xA8;
  t[0xBA] = 0xAA;
  t[0xBC] = 0xA3;
  t[0xBE] = 0xBD;
  t[0xBF] = 0xAF;
  t[0x83] = 0x81;
  t[0x90] = 0x80;
  return t;
}
// The table is built once at compile time, so Fold is a single lookup.
constexpr std::array<unsigned char, 256> kFold1251 = MakeFoldTable();

unsigned char Fold(char c) {
  return kFold1251[static_cast<unsigned char>(c)];
}

// "/" is not a separator for these splitters.
bool IsPathSeparator(char c) {
  return c == '\\' || c == ':';
}

}  // namespace

// i must be below text.size(), because text[i] is read unchecked.
std::size_t CharLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t len = 1;
  // The lead bytes 0xC0, 0xC1 and 0xF5 upward never start a valid sequence. They fall to the
  // single-byte case, together with ASCII and stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
  } else {
    return 1;
  }
  // A sequence cut off by the end of the text counts as a lone lead byte. For example, a text
  // ending in E2 82 gives 1 at the E2, not 3.
  if (text.size() - i < len) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 1;
  }
  const auto second = static_cast<unsigned char>(text[i + 1]);
  // Overlong forms, surrogates and values above U+10FFFF are not characters.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 1;
  }
  return len;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = CharLength(text, i);
    // For a byte from 0x80 up, CharLength returns 1 only when no whole valid sequence starts
    // there, so 1 means the text is invalid.
    if (len == 1) return false;
    i += len;
  }
  return true;
}

bool SameCharacterAt(std::string_view pattern, std::size_t p, std::string_view name, std::size_t s,
                     std::size_t n) {
  // The pattern's character must be exactly n bytes long too. So a lone pattern byte never equals
  // the first byte of a longer character in the name.
  return CharLength(pattern, p) == n && pattern.substr(p, n) == name.substr(s, n);
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  return Wildcard(pattern).Matches(name, false);
}

std::size_t PosFrom(std::string_view needle, std::string_view text, std::size_t start) {
  // start is 1-based; a start of 0, an empty needle or an empty text all give 0.
  if (needle.empty() || text.empty() || start < 1) return 0;
  // A start past the end, or one too near it for the needle to fit, is rejected before the loop
  // could index beyond the text.
  if (start - 1 > text.size() || text.size() - (start - 1) < needle.size()) return 0;
  const unsigned char first = Fold(needle[0]);
  // Each candidate whose first byte folds equal is checked from the needle's last byte back to its
  // second; k reaching 1 means all bytes matched. Example: needle "ab" in "xAB" from start 1
  // returns 2.
  for (std::size_t i = start - 1; i + needle.size() <= text.size(); ++i) {
    if (Fold(text[i]) != first) continue;
    std::size_t k = needle.size();
    while (k > 1 && Fold(text[i + k - 1]) == Fold(needle[k - 1])) --k;
    if (k == 1) return i + 1;
  }
  return 0;
}

std::size_t LastPos(std::string_view needle, std::string_view text) {
  // The search starts at position 2, so a match at position 1 is never reported; the result is 1
  // both then and when there is no match. Example: "a" in "aXa" gives 3.
  std::size_t result = 1;
  for (std::size_t hit = PosFrom(needle, text, 2); hit != 0; hit = PosFrom(needle, text, hit + 1)) {
    result = hit;
  }
  return result;
}

std::int32_t LittleEndianValue(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
    // Byte i lands in bits 8i to 8i+7. For example, the bytes 01 02 give 0x0201 = 513, and FF FF
    // FF FF gives -1 after the cast.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

std::string TwoDigits(std::string_view text) {
  // A single character gets a leading "0"; any other length, empty included, comes back unchanged.
  if (text.size() == 1) return std::string{'0', text[0]};
  return std::string(text);
}

std::string ToBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string WithTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  // An empty folder becomes "/".
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view LastComponent(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    // A path without a separator is returned whole; one ending in a separator gives an empty view.
    if (IsPathSeparator(path[i - 1])) return path.substr(i);
  }
  return path;
}

std::string_view FolderPart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path.substr(0, i);
  }
  // With no separator, the folder part is empty.
  return {};
}

std::string_view Extension(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    // A separator met before any "." means the last component has no extension. For example,
    // "a.b\c" gives an empty view and "a\c.tar.gz" gives ".gz".
    if (IsPathSeparator(c)) return {};
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace orvalen
