// The question a run asks of every entry in every archive: its name pattern, compiled once, read
// as the run's options say.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/pattern.h"

namespace orvalen {

enum class PatternSyntax { kGlob, kRegex };

// How a name pattern is read. The defaults are the described ones: a glob on the last component
// of the entry's path, ASCII letters in either case.
struct MatchOptions {
  PatternSyntax syntax = PatternSyntax::kGlob;
  bool wholePath = false;  // against the entry's whole path inside the archive
  bool caseSensitive = false;
};

// Decides which entries a run lists. Shared by every reader of the run, so it keeps no state
// between calls.
class EntryMatcher {
 public:
  virtual ~EntryMatcher() = default;
  // Whether Matches takes whole tidy paths: "\" between components, never two in a row, none at
  // either end. Otherwise it takes any path and looks only at the part after its last "/", "\"
  // or ":".
  virtual bool WholePath() const = 0;
  virtual bool Matches(std::string_view path) const = 0;
  // A quick look at a path in any form ("/" or "\" between components, not at its end): false
  // only when Matches can't hold for its tidy form, so most paths need not be tidied first.
  virtual bool MayMatch(std::string_view /*path*/) const { return true; }
};

// The default: a glob on the last component, case of ASCII letters ignored.
class NameGlobMatcher final : public EntryMatcher {
 public:
  explicit NameGlobMatcher(std::string_view glob) : pattern_(glob) {}
  bool WholePath() const override { return false; }
  bool Matches(std::string_view path) const override { return pattern_.MatchesLastComponent(path); }

 private:
  NamePattern pattern_;
};

// The matcher for a pattern read with the options; nullptr, and *error saying why, when it is
// not a pattern of that syntax (a bad regular expression). Globs always compile.
std::unique_ptr<EntryMatcher> CompileEntryMatcher(std::string_view pattern,
                                                  const MatchOptions& options, std::string* error);

}  // namespace orvalen
