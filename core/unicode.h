// Unicode facts about UTF-8 text: case folding, and the characters a terminal must not get raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvalen {

// The character of length bytes (2 to 4, as CharLength measured it) at text[at].
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t length);
void AppendUtf8Char(std::string& out, char32_t c);

// Appends text with every character replaced by its simple case folding (Unicode's C and S
// mappings: "Д" and "д" give the same, "Straße" keeps its "ß"). Bytes that are not UTF-8 are
// kept as they are. Two names fold alike exactly when they differ only in case.
void AppendCaseFolded(std::string& out, std::string_view text);

// Whether c is invisible yet changes how the text around it reads or breaks: Unicode's format
// characters (bidirectional controls such as U+202E, zero-width characters, the byte-order
// mark, tag characters) and the line and paragraph separators U+2028 and U+2029.
bool IsFormatCharacter(char32_t c);

}  // namespace orvalen
