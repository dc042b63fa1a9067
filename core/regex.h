// Regular expressions (RE2: linear in the name whatever the expression) over entry names and
// paths, with the literal text every match must hold tested first, since most names are no hit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace orvalen {

// An expression rewritten for RE2 with the run's options, and what its matches must hold.
struct RegexPlan {
  std::string regex;
  // The texts below are the subject's own bytes ("\" between a path's components), ASCII-lowered
  // and compared so when the case of ASCII letters is ignored.
  bool foldCase = false;
  std::string prefix;  // every match starts with it
  std::string suffix;  // ... ends with it
  std::string infix;   // ... holds it
  bool exact = false;  // the subject is the prefix, whole
  // The conditions above alone decide: the expression is nothing but literal text.
  bool literalOnly = false;
};

// Rewrites an expression that RE2 accepts as written: without caseSensitive an ASCII letter
// stands for both of its cases (and nothing else does: RE2's own folding would also fold other
// scripts and K with the Kelvin sign). With wholePath the expression is matched against the path
// with "/" between its components, and a "\" it names stands for "/" too.
RegexPlan PlanRegex(std::string_view regex, bool wholePath, bool caseSensitive);

class RegexMatcher {
 public:
  // nullptr, and *error in RE2's words, when the expression is not one RE2 accepts.
  static std::unique_ptr<RegexMatcher> Compile(std::string_view regex, bool wholePath,
                                               bool caseSensitive, std::string* error);
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Whether the expression matches somewhere in the subject (anchor it with ^ and $). With
  // wholePath the subject is a tidy in-archive path ("\" between components).
  bool Matches(std::string_view subject) const;
  // Whether the subject ends as every match does, when that end holds no separator; true when
  // it does or there is none. The subject's separators may then be of any kind.
  bool EndMatches(std::string_view subject) const;

 private:
  RegexMatcher(RegexPlan plan, std::unique_ptr<re2::RE2> re, bool wholePath);

  RegexPlan plan_;
  std::unique_ptr<re2::RE2> re_;
  bool wholePath_;
};

}  // namespace orvalen
