// Text routines shared by the walk, the result rows and the catalogue readers. Texts are byte
// strings (UTF-8 on this platform); positions are 1-based, 0 meaning "not found".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalen {

// Whole-name wildcard match: "*" any run of characters, "?" exactly one character, every other
// character itself. A character is a whole UTF-8 sequence, or any other byte alone (CharLength),
// so a stray byte of the pattern never matches half of a name's character. Case-sensitive;
// callers lowercase both sides first.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Position of the first occurrence of needle at or after start, ASCII letters compared without
// regard to case; 0 when there is none.
std::size_t PosFrom(std::string_view needle, std::string_view text, std::size_t start);

// Position of the last occurrence that begins at position 2 or later; 1 when there is none.
std::size_t LastPos(std::string_view needle, std::string_view text);

// Little-endian value of up to the first four bytes, in wrapping 32-bit arithmetic.
std::int32_t LittleEndianValue(std::string_view bytes);

std::string TwoDigits(std::string_view text);
std::string ToBackslashes(std::string_view text);
// Appends the platform's folder separator unless the text already ends in one.
std::string WithTrailingSeparator(std::string_view folder);

// Lowercasing changes the bytes A-Z only.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string AsciiLowered(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Splitters of in-archive paths: the separators are "\" and ":".
std::string_view LastComponent(std::string_view path);  // after the last separator
std::string_view FolderPart(std::string_view path);     // up to and including the last separator
std::string_view Extension(std::string_view path);      // from the last "." of the last component

// Length of the character starting at text[i]: a valid UTF-8 sequence counts whole, any other
// byte counts alone.
std::size_t CharLength(std::string_view text, std::size_t i);
// Whether pattern holds at p the same character as name at s, which is n bytes long.
bool SameCharacterAt(std::string_view pattern, std::size_t p, std::string_view name, std::size_t s,
                     std::size_t n);
bool IsValidUtf8(std::string_view text);

}  // namespace orvalen
