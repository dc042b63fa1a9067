// Text forms of orvalen-find's output.
#pragma once

#include <string>
#include <string_view>

#include "core/hooks.h"

namespace orvalen::cli {

// Control characters and bytes that are not UTF-8 become \xNN, so no name can move the cursor,
// change the terminal or break a tab-separated line.
void AppendTerminalSafe(std::string& out, std::string_view text);
// A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// One hit as a JSON object (no line end): name, archive, modified, size in bytes,
// path_in_archive and entry.
void AppendJsonHit(std::string& out, const ArchiveRecord& archive, std::string_view entry);

}  // namespace orvalen::cli
