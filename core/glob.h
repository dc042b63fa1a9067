// Globs beyond the described default: with the case of letters counting, and over whole paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pattern.h"

namespace orvalen {

// A glob on one name: "*" any run of characters, "?" one character, every other character
// itself (characters as CharLength cuts them). ASCII letters match in either case unless
// caseSensitive.
class NameGlob {
 public:
  NameGlob(std::string_view glob, bool caseSensitive);
  bool Matches(std::string_view name) const;

 private:
  bool caseSensitive_;
  bool literal_;
  NamePattern folded_;  // when case is ignored
  std::string glob_;    // when it counts
};

// A glob over a path, one component at a time. In the glob "/" and "\" both separate components,
// and separators at either end or two in a row add nothing. A component "**" matches any number
// of components, none included; "*" and "?" stay inside one component ("**" inside a component
// is "*"). The path has `separator` between its components.
class PathGlob {
 public:
  PathGlob(std::string_view glob, bool caseSensitive, char separator);
  bool Matches(std::string_view path) const;
  // Whether the path ends as every match does; its separators may be of any kind.
  bool EndMatches(std::string_view path) const;

 private:
  std::vector<std::optional<NameGlob>> parts_;  // nothing for "**"
  char separator_;
  bool caseSensitive_;
  // The literal end of the last part, which every matching path ends with (ASCII-lowered when
  // case is ignored): most paths are turned away by it alone.
  std::string tail_;
};

}  // namespace orvalen
