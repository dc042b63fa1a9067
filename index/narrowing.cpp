#include "index/narrowing.h"

#include "core/text.h"

namespace orvalen {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

bool IsWildcard(char c) {
  return c == '*' || c == '?';
}

// The smallest text greater than every text that starts with prefix; empty when there is none.
std::string PrefixEnd(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  if (!prefix.empty()) prefix.back() = static_cast<char>(prefix.back() + 1);
  return prefix;
}

}  // namespace

std::string NameKey(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return AsciiLowered(path.substr(start));
}

bool ExtensionKey(std::string_view nameKey, std::string& out) {
  const std::size_t dot = nameKey.rfind('.');
  if (dot == std::string_view::npos) return false;
  out.assign(nameKey.substr(dot + 1));
  return true;
}

Narrowing NarrowingFor(std::string_view pattern, const MatchOptions& match, bool folderTarget) {
  const std::string folded = AsciiLowered(pattern);
  Narrowing narrowing;
  narrowing.where = folderTarget ? "1" : "e.is_folder = 0";
  // A case-sensitive glob matches fewer names than its folded form: still narrowed by it.
  if (match.syntax != PatternSyntax::kGlob || match.wholePath) return narrowing;
  // A separator in the pattern is matched in ways a key can't tell; nothing is narrowed.
  for (char c : folded) {
    if (IsSeparator(c)) return narrowing;
  }
  const auto add = [&narrowing](std::string_view condition, std::string value) {
    narrowing.where += " AND ";
    narrowing.where += condition;
    narrowing.values.push_back(std::move(value));
  };
  std::vector<std::string> runs;  // the literal parts between wildcards
  for (std::size_t at = 0; at < folded.size();) {
    std::size_t end = at;
    while (end < folded.size() && !IsWildcard(folded[end])) ++end;
    if (end > at) runs.push_back(folded.substr(at, end - at));
    at = end + 1;
  }
  if (folderTarget) {
    // The matching folder is one component of the path, so the path holds every literal part.
    for (std::string& run : runs) add("instr(orvalen_fold(e.path), ?) > 0", std::move(run));
    return narrowing;
  }
  const std::size_t lastWildcard = folded.find_last_of("*?");
  if (lastWildcard == std::string::npos) {
    add("e.name_key = ?", folded);
    narrowing.selective = true;
    return narrowing;
  }
  if (lastWildcard + 1 == folded.size() && folded.back() == '*' &&
      folded.find_first_of("*?") == lastWildcard && lastWildcard > 0) {
    const std::string end = PrefixEnd(folded.substr(0, lastWildcard));
    add("e.name_key >= ?", folded.substr(0, lastWildcard));
    if (!end.empty()) add("e.name_key < ?", end);
    narrowing.selective = true;
    return narrowing;
  }
  // The name ends with the literal tail; when the tail holds a ".", the name's extension is the
  // tail's.
  const std::string tail = folded.substr(lastWildcard + 1);
  std::string extension;
  if (ExtensionKey(tail, extension)) {
    add("e.ext_key = ?", extension);
    narrowing.selective = true;
    // A tail that is just the extension with its "." says nothing more.
    if (tail == "." + extension) runs.pop_back();
  }
  for (std::string& run : runs) add("instr(e.name_key, ?) > 0", std::move(run));
  return narrowing;
}

}  // namespace orvalen
