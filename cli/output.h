// Text forms of orvalen-find's output.
#pragma once

#include <string>
#include <string_view>

namespace orvalen::cli {

// Control characters and bytes that are not UTF-8 become \xNN, so no name can move the cursor,
// change the terminal or break a tab-separated line.
void AppendTerminalSafe(std::string& out, std::string_view text);
// A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace orvalen::cli
