/*
 * Checks how search patterns decide which archive entries match, whether they are globs or regular
 * expressions and are applied to the last name or to the whole path. Hits compiles a pattern with
 * CompileEntryMatcher and passes entries through the MatchCollector that readers share, so table
 * rows compare whole result lists, shown with backslash separators. Other tests compare
 * RegexMatcher, PlanRegex and PathGlob with RE2 itself or with a reference glob matcher over many
 * names. The last tests check that bad expressions report an error and that pathological patterns
 * finish on 64 KiB names inside a child process with a CPU limit.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "core/glob.h"
#include "core/query.h"
#include "core/regex.h"
#include "readers/matches.h"
#include "tests/support/reference_match.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

using Names = std::vector<std::string>;

// caseSensitive defaults to false, so a row only names it when it tests case-sensitive matching.
MatchOptions Options(PatternSyntax syntax, bool wholePath, bool caseSensitive = false) {
  MatchOptions options;
  options.syntax = syntax;
  options.wholePath = wholePath;
  options.caseSensitive = caseSensitive;
  return options;
}

constexpr PatternSyntax kGlob = PatternSyntax::kGlob;
constexpr PatternSyntax kRegex = PatternSyntax::kRegex;

// When compilation fails, this records a test failure that carries the compiler's error text, and
// still returns the null pointer so the caller decides what to do.
std::unique_ptr<EntryMatcher> Compile(std::string_view pattern, const MatchOptions& options) {
  std::string error;
  std::unique_ptr<EntryMatcher> matcher = CompileEntryMatcher(pattern, options, &error);
  EXPECT_TRUE(matcher) << pattern << ": " << error;
  return matcher;
}

// Entries as a reader gives them ("/" or "\" between components, a trailing one for a stored
// folder), through the collector every reader uses.
Names Hits(std::string_view pattern, const MatchOptions& options, bool folderTarget,
           const Names& entries) {
  const std::unique_ptr<EntryMatcher> matcher = Compile(pattern, options);
  // A failed compile gives a one-item list that no expected list holds, so the row fails visibly
  // instead of dereferencing null.
  if (!matcher) return {"(no matcher)"};
  MatchCollector collector(*matcher, folderTarget);
  for (const std::string& entry : entries) {
    // An entry counts as a stored folder only when its last byte is a separator. For example "报告/"
    // is stored, while "src" in "src/main/a.py" is only implied by the path.
    collector.Add(entry, !entry.empty() && (entry.back() == '/' || entry.back() == '\\'));
  }
  // Take hands back the kept entries in the order they were added, with either input separator
  // turned into a backslash, as every expected list below shows.
  return collector.Take();
}

// One table row: a label printed on failure, the pattern and its options, whether folders rather
// than files are sought, the entries offered and the exact ordered result.
struct HitCase {
  const char* what;
  const char* pattern;
  MatchOptions options;
  bool folderTarget;
  Names entries;
  Names expected;
};

TEST(EntryMatcher, RegexAndPathPatternsAgainstEntries) {
  const MatchOptions regexName = Options(kRegex, false);
  const MatchOptions regexPath = Options(kRegex, true);
  const MatchOptions globPath = Options(kGlob, true);
  // The tree mixes "/" and "\" separators, upper and lower case and multi-byte names, so one list
  // serves many rows.
  const Names tree = {"src/main/Test_a.py", "src\\lib\\x.py",        "lib/src/y.py",
                      "docs/Read.TXT",      "报告/年度报告2024.doc", "top.py"};
  // In whole-path regex rows, a "/" or an escaped backslash both match the separator, and [^/]
  // excludes it. A range such as [[-z], which spans the backslash byte, still doesn't match it. In
  // glob rows, "\src\*.py" matches "/src//b.py" and lists it as "src\b.py", so leading and doubled
  // separators drop out. "^.{4}\d{4}" matches "年度报告2024" because each dot takes one whole UTF-8
  // character.
  const HitCase cases[] = {
      {"regex found anywhere in the name",
       "\\.py$",
       regexName,
       false,
       tree,
       {"src\\main\\Test_a.py", "src\\lib\\x.py", "lib\\src\\y.py", "top.py"}},
      {"regex anchors hold the last component",
       "^t",
       regexName,
       false,
       tree,
       {"src\\main\\Test_a.py", "top.py"}},
      {"regex on names never sees folders", "^src", regexName, false, tree, {}},
      {"regex ignores ASCII case", "read\\.txt", regexName, false, tree, {"docs\\Read.TXT"}},
      {"regex case-sensitive", "read\\.txt", Options(kRegex, false, true), false, tree, {}},
      {"regex UTF-8 text and classes",
       "报告\\d+",
       regexName,
       false,
       tree,
       {"报告\\年度报告2024.doc"}},
      {"regex dot is one character",
       "^.{4}\\d{4}\\.doc$",
       regexName,
       false,
       tree,
       {"报告\\年度报告2024.doc"}},
      {"regex whole path with slash",
       "^src/.*\\.py$",
       regexPath,
       false,
       tree,
       {"src\\main\\Test_a.py", "src\\lib\\x.py"}},
      {"regex whole path with backslash", "^src\\\\l", regexPath, false, tree, {"src\\lib\\x.py"}},
      {"regex class of slash is the separator", "^[^/]+$", regexPath, false, tree, {"top.py"}},
      {"regex range over the backslash is no separator", "^src[[-z]", regexPath, false, tree, {}},
      {"regex folder hits stored and implied",
       "^(src|报告)$",
       regexName,
       true,
       {"src/main/a.py", "报告/", "x/src/"},
       {"src", "报告", "x\\src"}},
      {"regex folder hits on whole paths",
       "^src/",
       regexPath,
       true,
       {"src/main/a.py", "src/lib/", "x/src/y/z"},
       {"src\\main", "src\\lib"}},
      {"glob path: star stays in one folder",
       "src/*.py",
       globPath,
       false,
       {"src/a.py", "src/x/b.py", "SRC\\C.PY"},
       {"src\\a.py", "SRC\\C.PY"}},
      {"glob path: double star spans folders, none included",
       "src/**/*.py",
       globPath,
       false,
       {"src/a.py", "src/x/y/b.py", "lib/src/c.py"},
       {"src\\a.py", "src\\x\\y\\b.py"}},
      {"glob path: leading double star",
       "**/test_*.py",
       globPath,
       false,
       {"test_a.py", "a/b/TEST_x.py", "a/b/xtest_y.py"},
       {"test_a.py", "a\\b\\TEST_x.py"}},
      {"glob path: backslashes and a leading separator",
       "\\src\\*.py",
       globPath,
       false,
       {"src/a.py", "/src//b.py"},
       {"src\\a.py", "src\\b.py"}},
      {"glob path: question mark is one UTF-8 character",
       "?/*.txt",
       globPath,
       false,
       {"报/a.txt", "ab/b.txt", "c.txt"},
       {"报\\a.txt"}},
      {"glob path: star alone is one component", "*", globPath, false, {"a", "a/b"}, {"a"}},
      {"glob path: double star inside a name is a star",
       "a**b/c",
       globPath,
       false,
       {"axxb/c", "ax/xb/c"},
       {"axxb\\c"}},
      {"glob path case-sensitive",
       "docs/READ.*",
       Options(kGlob, true, true),
       false,
       {"docs/READ.me", "docs/read.me"},
       {"docs\\READ.me"}},
      {"glob path folder hits stored and implied",
       "src/*",
       globPath,
       true,
       {"src/a/x.py", "src/b/", "lib/src/c/y"},
       {"src\\a", "src\\b"}},
      {"glob name case-sensitive",
       "*.TXT",
       Options(kGlob, false, true),
       false,
       {"a/b.TXT", "c.txt"},
       {"a\\b.TXT"}},
  };
  for (const HitCase& c : cases) {
    EXPECT_EQ(Hits(c.pattern, c.options, c.folderTarget, c.entries), c.expected) << c.what;
  }
}

// ASCII letters fold, and nothing else does: RE2's own folding would also take K for the Kelvin
// sign (U+212A), s for the long s (U+017F) and every other script's capitals.
TEST(RegexMatcher, OnlyAsciiLettersFold) {
  const struct {
    const char* regex;
    const char* name;
    bool expected;
  } cases[] = {
      {"k", "\xE2\x84\xAA", false},  // Kelvin sign
      {"s", "\xC5\xBF", false},      // long s
      {"é", "É", false},
      {"(?i)é", "É", true},  // asked for by the expression itself
      {"[a-c]x", "BX", true},
      {"[^a-z]", "A", false},
      {"[^a-z]", "1", true},
      {"\\x41", "a", true},
      {"\\101", "a", true},
      {"\\QA.B\\E", "a.b", true},
      {"\\QA.B\\E", "aXb", false},
      {"[[:upper:]]", "q", true},
      {"\\pL", "q", true},
      {"x{2}", "XX", true},
      {"a{,2}", "A{,2}", true},  // not a repetition: literal braces
      {"(?P<n>ab)c", "ABC", true},
      {"[k-]", "\xE2\x84\xAA", false},
      {"[k-]", "-", true},
  };
  for (const auto& c : cases) {
    std::string error;
    // The matcher is compiled for names and ignores case. So "\x41" and "\101", both spelling A,
    // match a, and [a-c] matches B, while é does not fold to É unless the expression asks for it.
    const auto matcher = RegexMatcher::Compile(c.regex, false, false, &error);
    ASSERT_TRUE(matcher) << c.regex << ": " << error;
    EXPECT_EQ(matcher->Matches(c.name), c.expected) << c.regex << " vs " << c.name;
  }
}

// The literal text read off an expression decides alone where the expression is nothing else,
// and turns names away before RE2 otherwise; either way the answer is RE2's.
TEST(RegexMatcher, LiteralTextAgreesWithRe2) {
  // A row holds the literal prefix, suffix and infix that PlanRegex reads off an expression, and
  // whether those literals settle the match alone.
  struct PlanCase {
    const char* regex;
    const char* prefix;
    const char* suffix;
    const char* infix;
    bool literalOnly;
  };
  // "^Read" plans the lower-case prefix "read" because case is ignored. "ab?c" keeps only the
  // infix "a", the text before the optional letter, so it can't decide alone. "(?i)abc" and
  // "^(ab)cd" show that nothing is read from inside flags, and that a leading group leaves only
  // the text after it ("cd").
  const PlanCase plans[] = {
      {"\\.txt$", "", ".txt", "", true},
      {"^Read", "read", "", "", true},
      {"^a.c$", "a", "c", "", false},
      {"abc", "", "", "abc", true},
      {"x+abc\\d", "", "", "abc", false},
      {"ab?c", "", "", "a", false},
      {"^$", "", "", "", true},
      {"a|b", "", "", "", false},
      {"(?i)abc", "", "", "", false},
      {"^(ab)cd", "", "", "cd", false},
      {"\\Qa.b\\E$", "", "a.b", "", true},
  };
  for (const PlanCase& p : plans) {
    const RegexPlan plan = PlanRegex(p.regex, false, false);
    EXPECT_EQ(plan.prefix, p.prefix) << p.regex;
    EXPECT_EQ(plan.suffix, p.suffix) << p.regex;
    EXPECT_EQ(plan.infix, p.infix) << p.regex;
    EXPECT_EQ(plan.literalOnly, p.literalOnly) << p.regex;
  }
  const char* const regexes[] = {"\\.txt$", "^read", "^a.c$", "abc", "x+abc\\d", "ab?c", "^$",
                                 "a|b", "^(ab)cd", "b*$", "^a*", "a{2}b", "[ab]c$", "\\bab",
                                 "(a)(b)", "a\\.b", "^ab$", "c$|^a",
                                 // Braces that are no repetition for RE2 are literal text.
                                 "a{01}", "a{1111111111}", "{1111111111}", "a{2,01}", "a{,2}"};
  const char* const names[] = {
      "",     "a",      "ab",   "abc",  "xabc1", "read.txt",      "README",       "a.c",
      "ac",   "aab",    "bbbc", "cd",   "abcd",  "a.b",           "x ab",         "Abc",
      "ABCD", "xxABC2", "TXT",  ".TXT", "a{01}", "a{1111111111}", "{1111111111}", "a{2,01}",
      "a{,2}"};
  // RE2 is built here with just the case option, and PartialMatch searches anywhere in the name.
  // Any disagreement over the names, including the empty one and brace texts, is reported with the
  // expression, the name and the case setting.
  for (const bool caseSensitive : {false, true}) {
    for (const char* regex : regexes) {
      std::string error;
      const auto matcher = RegexMatcher::Compile(regex, false, caseSensitive, &error);
      ASSERT_TRUE(matcher) << regex;
      RE2::Options options;
      options.set_case_sensitive(caseSensitive);
      const RE2 re(regex, options);
      for (const char* name : names) {
        EXPECT_EQ(matcher->Matches(name), RE2::PartialMatch(name, re))
            << regex << " vs " << name << (caseSensitive ? " (case-sensitive)" : "");
      }
    }
  }
}

// Found by the query fuzz target: a class that ended in a literal "-" took the letters appended
// for the other case as the end of a range, and RE2 refused the rewritten class.
TEST(RegexMatcher, RewrittenClassesStayClasses) {
  // These are class forms whose hyphen or bracket is literal: a leading "]", a negated class
  // starting with "]", an escaped hyphen, a POSIX class or \pL followed by "-", and a trailing
  // "-".
  const char* const regexes[] = {"[x-]",  "[]a]", "[^]a-]",  "[a\\-z]", "[[:upper:]-]",      "[-a]",
                                 "[--/]", "[/-]", "[\\pL-]", "[a-c-]",  "[]!{2,3}/+报aA[-]!"};
  for (const char* regex : regexes) {
    for (const bool wholePath : {false, true}) {
      // Each class is planned for names and for whole paths, because the path rewrite also changes
      // classes. RE2::Quiet stops RE2 from logging the error, so the failure message carries it
      // instead.
      const RegexPlan plan = PlanRegex(regex, wholePath, false);
      const RE2 rewritten(plan.regex, RE2::Quiet);
      EXPECT_TRUE(rewritten.ok()) << regex << " became " << plan.regex << ": " << rewritten.error();
    }
  }
}

TEST(PathGlob, AgreesWithThePlainDefinition) {
  const char* const globs[] = {"a/*",     "**",    "**/b",  "a/**",   "a/**/b", "*/b/**/c",
                               "**/**",   "?/?",   "a*/b*", "/a//b/", "",       "a/**/**/c",
                               "**/a/**", "*\\?*", "A/B",   "a**b/**"};
  const char* const paths[] = {"",       "a",       "b",          "a\\b",   "A\\B",   "a\\b\\c",
                               "x\\b",   "a\\x\\b", "x\\b\\y\\c", "ab\\bb", "a\\\\b", "a\\",
                               "报\\告", "axb",     "a\\c",       "x\\a\\y"};
  for (const bool caseSensitive : {false, true}) {
    for (const char* glob : globs) {
      // The globs are written with "/" while the paths use the '\\' separator passed here. Each
      // pair therefore also tests how a glob's "/" meets that separator, and the reference decides
      // every answer.
      const PathGlob compiled(glob, caseSensitive, '\\');
      for (const char* path : paths) {
        EXPECT_EQ(compiled.Matches(path), test::ReferencePathMatch(glob, path, caseSensitive, '\\'))
            << glob << " vs " << path << (caseSensitive ? " (case-sensitive)" : "");
      }
    }
  }
}

TEST(EntryMatcher, BadRegularExpressionSaysWhy) {
  // Each bad expression must fail with a non-empty error in both name and whole-path mode; the
  // error is cleared between the two calls so the second check sees only its own message.
  for (const char* bad : {"a(", "[z-a]", "a**", "\\", "x{2,1}", "\\8", "(?P<n>x"}) {
    std::string error;
    EXPECT_FALSE(CompileEntryMatcher(bad, Options(kRegex, false), &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    error.clear();
    EXPECT_FALSE(CompileEntryMatcher(bad, Options(kRegex, true), &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // Globs have no syntax to get wrong.
  std::string error;
  // The same malformed-looking glob compiles in all four combinations. The error string is not
  // cleared because only the returned matcher is checked.
  for (const bool wholePath : {false, true}) {
    for (const bool caseSensitive : {false, true}) {
      EXPECT_TRUE(CompileEntryMatcher("a(**[", Options(kGlob, wholePath, caseSensitive), &error));
    }
  }
}

// A backtracking matcher would not finish these in a lifetime; each runs in a child process
// allowed ten seconds of processor time, and must end normally with the right answer. The
// expressions hold no literal text, so RE2 itself runs over the whole name.
TEST(EntryMatcher, PathologicalPatternsOnA64KiBNameFinishInLinearTime) {
  // "as" holds 65536 letters a. "components" repeats "a\" 32768 times, reaching 65536 bytes, then
  // ends in "b", giving 32768 folders named a before the last name b.
  const std::string as(65536, 'a');
  const std::string components = [] {
    std::string path;
    while (path.size() < 65536) path += "a\\";
    return path + "b";
  }();
  // Each row expects a plain answer, so a matcher that gave up early would fail just as a slow one
  // would.
  const struct {
    const char* pattern;
    MatchOptions options;
    const std::string* name;
    bool expected;
  } cases[] = {
      {"^(a+)+$", Options(kRegex, false), &as, true},
      {"^(a|aa)*(a|aa)*(a|aa)*[bc]$", Options(kRegex, false), &as, false},
      {"(a+a+)+[bc]", Options(kRegex, true), &as, false},
      {"^(.*a){20}$", Options(kRegex, true), &as, true},
      {"(.*){12}[^a]", Options(kRegex, false, true), &as, false},
      {"*a*a*a*a*a*a*a*a*a*a*b", Options(kGlob, false, true), &as, false},
      {"*a*a*a*a*a*a*a*a*a*a*b", Options(kGlob, true), &as, false},
      {"**/a/**/a/**/a/**/a/**/c", Options(kGlob, true), &components, false},
      {"**/a/**/a/**/a/**/a/**/b", Options(kGlob, true, true), &components, true},
  };
  for (const auto& c : cases) {
    // The child returns 1 or 0 for the answer; 3 marks a failed setrlimit and 4 a failed compile,
    // and neither can equal an expected 0 or 1.
    const int result = test::RunInChild([&c] {
      // Soft and hard CPU limits are both ten seconds, so the child can't keep running past them.
      const rlimit cpu{10, 10};
      if (::setrlimit(RLIMIT_CPU, &cpu) != 0) return 3;
      std::string error;
      const auto matcher = CompileEntryMatcher(c.pattern, c.options, &error);
      if (!matcher) return 4;
      return matcher->Matches(*c.name) ? 1 : 0;
    });
    EXPECT_EQ(result, c.expected ? 1 : 0) << c.pattern;
  }
}

}  // namespace
}  // namespace orvalen
