// The text forms of a hit and of the names in it, for orvalen-find's output and the window's
// copies and exports alike. Data only: no Qt, no words for people.
#pragma once

#include <string>
#include <string_view>

#include "core/hooks.h"

namespace orvalen {

// Control characters, Unicode format characters (such as U+202E, which turns the text after it
// around) and bytes that are not UTF-8 become \xNN, byte by byte, so no name can move the
// cursor, change the terminal, disguise itself or break a tab-separated line.
void AppendTerminalSafe(std::string& out, std::string_view text);
// A JSON string literal, quotes included; control characters (C0, DEL and C1) and format
// characters are written as \uXXXX. Text that is not UTF-8 can't be a JSON string without loss:
// it becomes {"bytes":"BASE64"}, the standard Base64 of its bytes.
void AppendJsonText(std::string& out, std::string_view text);
// One hit as a JSON object (no line end): name, archive, modified, size in bytes,
// path_in_archive, archives (the archive file, then the archives inside it that lead to the
// entry, in a nested search) and entry (its path in the last of those), then the entry's own
// entry_size, entry_packed, entry_modified, encrypted and method, each null when the archive
// does not tell. Times are ISO 8601 in UTC.
void AppendJsonHit(std::string& out, const ArchiveRecord& archive, std::string_view entry,
                   const EntryDetails& details);

}  // namespace orvalen
