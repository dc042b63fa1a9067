// Turning stored entry names into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orvalen {

// Valid UTF-8 is kept as it is; anything else is read as the legacy Chinese code page (GB18030,
// a superset of GBK), with U+FFFD for bytes that are not even that. A name a format marks as
// UTF-8 takes the same path: if it is not valid UTF-8, the mark was wrong.
std::string DecodeName(std::string_view raw);
// The same without a copy when raw is UTF-8 already: the result is raw itself, or it lies in
// scratch and stays valid until scratch changes.
std::string_view DecodeName(std::string_view raw, std::string& scratch);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace orvalen
