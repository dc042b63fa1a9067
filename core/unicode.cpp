/*
 * Converts between UTF-8 bytes and code points, and applies ICU character properties: case folding
 * of names, and the test for invisible format characters. AppendCaseFolded walks the text with
 * CharLength and lowers ASCII runs directly. Only whole valid sequences pass through DecodeUtf8,
 * u_foldCase and AppendUtf8Char, so invalid bytes are copied untouched.
 */
#include "core/unicode.h"

#include <unicode/uchar.h>

#include "core/text.h"

namespace orvalen {

// Any length other than 2 or 3 takes the four-byte form, and each byte's marker bits are masked
// off. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(text[at + k]) & 0xFF; };
  switch (length) {
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

// The encoding form is chosen by the value's range. For example, U+00E9 becomes C3 A9 and U+20AC
// becomes E2 82 AC.
void AppendUtf8Char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendCaseFolded(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      // A run of ASCII at once: most names are nothing else.
      std::size_t end = at + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      const std::size_t start = out.size();
      out.append(text.substr(at, end - at));
      // Only the bytes just appended are lowered; what out held before is left as it was.
      for (std::size_t k = start; k < out.size(); ++k) out[k] = AsciiLower(out[k]);
      at = end;
      continue;
    }
    const std::size_t length = CharLength(text, at);
    // A byte that starts no valid sequence is copied as it is.
    if (length == 1) {
      out += c;
    } else {
      // u_foldCase maps one code point to one code point, so each character is replaced and never
      // expanded into several.
      const auto folded =
          u_foldCase(static_cast<UChar32>(DecodeUtf8(text, at, length)), U_FOLD_CASE_DEFAULT);
      AppendUtf8Char(out, static_cast<char32_t>(folded));
    }
    at += length;
  }
}

bool IsFormatCharacter(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  // Line and paragraph separators have their own general categories, so they are tested separately
  // from the format category.
  return type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace orvalen
