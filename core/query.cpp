/*
 * Builds the EntryMatcher a run uses from its MatchOptions. Regular expressions go to
 * RegexEntryMatcher; globs go to PathGlobMatcher on the whole path, to a case-sensitive NameGlob
 * on the last component, or by default to NameGlobMatcher. The name-only matchers cut out the last
 * component themselves, while the path glob and regex matchers also give MayMatch an end test, so
 * most paths skip tidying.
 */
#include "core/query.h"

#include "core/glob.h"
#include "core/regex.h"

namespace orvalen {

namespace {

// Everything after the last "/", "\" or ":": "a/b\c:d.txt" gives "d.txt", a path without one gives
// itself, and a path ending in a separator gives the empty string.
std::string_view AfterLastSeparator(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\' && path[start - 1] != ':') {
    --start;
  }
  return path.substr(start);
}

class CaseSensitiveNameGlobMatcher final : public EntryMatcher {
 public:
  explicit CaseSensitiveNameGlobMatcher(std::string_view glob) : glob_(glob, true) {}
  bool WholePath() const override { return false; }
  bool Matches(std::string_view path) const override {
    return glob_.Matches(AfterLastSeparator(path));
  }

 private:
  NameGlob glob_;
};

class PathGlobMatcher final : public EntryMatcher {
 public:
  PathGlobMatcher(std::string_view glob, bool caseSensitive) : glob_(glob, caseSensitive, '\\') {}
  bool WholePath() const override { return true; }
  bool Matches(std::string_view path) const override { return glob_.Matches(path); }
  bool MayMatch(std::string_view path) const override { return glob_.EndMatches(path); }

 private:
  PathGlob glob_;
};

class RegexEntryMatcher final : public EntryMatcher {
 public:
  RegexEntryMatcher(std::unique_ptr<RegexMatcher> regex, bool wholePath)
      : regex_(std::move(regex)), wholePath_(wholePath) {}
  bool WholePath() const override { return wholePath_; }
  bool Matches(std::string_view path) const override {
    return regex_->Matches(wholePath_ ? path : AfterLastSeparator(path));
  }
  // The whole path is tested even for name-only expressions, since its end is also the end of its
  // last component.
  bool MayMatch(std::string_view path) const override { return regex_->EndMatches(path); }

 private:
  std::unique_ptr<RegexMatcher> regex_;
  bool wholePath_;
};

}  // namespace

std::unique_ptr<EntryMatcher> CompileEntryMatcher(std::string_view pattern,
                                                  const MatchOptions& options, std::string* error) {
  if (options.syntax == PatternSyntax::kRegex) {
    std::unique_ptr<RegexMatcher> regex =
        RegexMatcher::Compile(pattern, options.wholePath, options.caseSensitive, error);
    // RegexMatcher::Compile has already written the reason into *error when error is not null.
    if (!regex) return nullptr;
    return std::make_unique<RegexEntryMatcher>(std::move(regex), options.wholePath);
  }
  if (options.wholePath) return std::make_unique<PathGlobMatcher>(pattern, options.caseSensitive);
  if (options.caseSensitive) return std::make_unique<CaseSensitiveNameGlobMatcher>(pattern);
  return std::make_unique<NameGlobMatcher>(pattern);
}

}  // namespace orvalen
