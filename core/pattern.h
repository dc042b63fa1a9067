// A name pattern prepared once per search and matched against many names.
#pragma once

#include <string>
#include <string_view>

#include "core/wildcard.h"

namespace orvalen {

// Matches names the way MatchesPattern matches the lowercased pattern against the lowercased
// name, without lowercasing either per call. Common shapes take a shortcut.
class NamePattern {
 public:
  NamePattern() : NamePattern("") {}
  explicit NamePattern(std::string_view pattern);

  bool Matches(std::string_view name) const;
  // Matches the last component of an in-archive path whose components are separated by "/", "\"
  // or ":"; a literal or a suffix without those characters is tested at the path's end directly,
  // since catalogues hold many paths and few of them match.
  bool MatchesLastComponent(std::string_view path) const;
  const std::string& Text() const { return lowered_; }

 private:
  enum class Shape { kGeneral, kEverything, kLiteral, kSuffix, kPrefix };
  Shape shape_ = Shape::kLiteral;
  std::string lowered_;
  std::string literal_;  // the fixed part of the literal, suffix and prefix shapes
  bool literalHasSeparator_ = false;
  Wildcard general_;  // the general shape: the lowercased pattern
};

}  // namespace orvalen
