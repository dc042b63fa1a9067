// Which stored entries can match a name pattern, as an SQL condition: the pattern's literal parts
// narrow the candidates, and the engine's own matcher then decides about each one left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/query.h"

namespace orvalen {

// The folded (A-Z lowered) last component of an entry's path, after its last "/", "\" or ":",
// and the part of it after its last "." (none when it has no "."): the keys the index keeps.
std::string NameKey(std::string_view path);
bool ExtensionKey(std::string_view nameKey, std::string& out);

struct Narrowing {
  // A condition on the entries table, aliased e; never empty ("1" when nothing narrows).
  std::string where;
  std::vector<std::string> values;  // bound in order to its "?"s, as blobs
  // Whether an index of the entries finds the candidates (a name, a name's start, an
  // extension), so that they are few next to the whole catalogue.
  bool selective = false;
};

// Every entry that the pattern can match passes the condition (a file search matches the last
// component of a file's path, a folder search any folder of the path); most others don't. Only
// globs on the last component are narrowed by their literal parts.
Narrowing NarrowingFor(std::string_view pattern, const MatchOptions& match, bool folderTarget);

}  // namespace orvalen
