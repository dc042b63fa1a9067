#include "search/filters.h"

#include "core/text.h"

namespace orvalen {

WalkExclusions::WalkExclusions(const std::vector<std::string>& globs, bool caseSensitive) {
  for (std::string_view glob : globs) {
    std::size_t end = glob.size();
    while (end > 0 && (glob[end - 1] == '/' || glob[end - 1] == '\\')) --end;
    const bool foldersOnly = end < glob.size();
    const std::string_view body = glob.substr(0, end);
    const bool onPath = body.find_first_of("/\\") != std::string_view::npos;
    globs_.push_back({PathGlob(body, caseSensitive, '/'), onPath, foldersOnly});
  }
}

bool WalkExclusions::Excludes(std::string_view relative, std::string_view name,
                              bool isFolder) const {
  for (const Exclusion& e : globs_) {
    if (e.foldersOnly && !isFolder) continue;
    if (e.glob.Matches(e.onPath ? relative : name)) return true;
  }
  return false;
}

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (i == 0) return std::nullopt;
  std::string_view unit = text.substr(i);
  int shift = 0;
  if (!unit.empty()) {
    const std::string_view units = "kmgt";
    const std::size_t at = units.find(AsciiLower(unit[0]));
    if (at != std::string_view::npos) {
      shift = 10 * static_cast<int>(at + 1);
      unit.remove_prefix(1);
      if (EqualsIgnoringAsciiCase(unit, "ib")) unit = {};
    }
  }
  if (EqualsIgnoringAsciiCase(unit, "b")) unit = {};
  if (!unit.empty()) return std::nullopt;
  if (shift > 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace orvalen
