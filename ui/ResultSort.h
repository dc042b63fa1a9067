// The text order of the result list's Name, Archive and PathInArchive columns.
#pragma once

#include <string_view>

namespace orvalen {

// Byte by byte as unsigned values, a-z taken as A-Z and no other byte mapped (so "_" follows
// every letter and Chinese characters compare by their UTF-8 bytes); a text that is the start of
// the other comes first. Negative, zero or positive.
int CompareListTexts(std::string_view a, std::string_view b);

}  // namespace orvalen
