/*
 * Checks the glob matcher and the small text helpers. MatchesPattern is checked against a table
 * and against test::ReferenceMatch on random texts. The prepared NamePattern is checked for ASCII
 * case folding, shortcut shapes, time on long inputs, and agreement between matching a whole path
 * and matching its last component. PosFrom, LastPos, LittleEndianValue and the splitters are
 * pinned by worked cases.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "core/pattern.h"
#include "core/text.h"
#include "tests/support/reference_match.h"
#include "tests/support/test_support.h"

namespace orvalen {
namespace {

using test::ReferenceMatch;

// One row of the table: a pattern, a name, and whether the name must match.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool expected;
};

TEST(MatchesPattern, TableOfCases) {
  const MatchCase cases[] = {
      {"*.zip", "a.zip", true},
      {"*.zip", "a.zip.bak", false},
      {"*.zip", ".zip", true},
      {"?", "", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"b?d", "bxd", true},
      {"b?d", "bd", false},
      {"*a*b", "xaxb", true},
      {"readme.txt", "README.TXT", false},
      {"readme.txt", "readme.txt", true},
      {"*.zip", "a.zipx", false},
      {"a*", "a", true},
      {"*a", "ba", true},
      {"**", "x", true},
      {"?*?", "ab", true},
      {"?*?", "a", false},
      {"*?", "", false},
      {"报告?.doc", "报告1.doc", true},
      {"?.txt", "报.txt", true},
      {"??.txt", "报.txt", false},
      {"*告*", "报告表", true},
      {"a*c", "abcbd", false},
      {"a*c*d", "abcbd", true},
      // Found by the pattern fuzz target: a stray lead byte of the pattern matched half of the
      // name's first character, and the scan then missed the match on the second.
      {"*\xC3*\xA9", "\xC3\xA9X\xC3\xA9", false},
      {"\xC3*", "\xC3\xA9", false},
      {"\xC3*", "\xC3x", true},
      {"*\xA9", "\xC3\xA9", false},
      {"*\xA9", "x\xA9", true},
  };
  // Each row is checked on both matchers, so a wrong row fails twice while a matcher fault fails
  // once.
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
    // Pinning the reference to the same table keeps it a sound oracle for the random test below.
    EXPECT_EQ(ReferenceMatch(c.pattern, c.name), c.expected) << "reference: " << c.pattern;
  }
}

TEST(MatchesPattern, AgreesWithReferenceOnRandomTexts) {
  // A fixed seed makes any failing pair reproducible from run to run.
  std::mt19937 rng(20261213);
  // Besides wildcards and ASCII, the alphabet holds multi-byte characters and lone bytes of them,
  // so texts can contain broken sequences like the fuzz cases.
  const std::string alphabet[] = {"a",    "b",   "*", "?", ".", "\xC3\xA9", "\xE6\x8A\xA5",
                                  "\xC3", "\xA9"};
  auto random_text = [&](std::size_t max) {
    std::string out;
    // The length is uniform in 0..max, so empty patterns and names come up often.
    const std::size_t n = rng() % (max + 1);
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % std::size(alphabet)];
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string pattern = random_text(6);
    std::string name = random_text(8);
    // Names keep no '*' or '?', so wildcards appear only in the pattern.
    std::erase_if(name, [](char c) { return c == '*' || c == '?'; });
    // ASSERT stops at the first disagreement instead of reporting up to 20,000 of them.
    ASSERT_EQ(MatchesPattern(pattern, name), ReferenceMatch(pattern, name))
        << "pattern '" << pattern << "' name '" << name << "'";
    // The prepared pattern folds ASCII case of the name and keeps the same answers.
    ASSERT_EQ(NamePattern(pattern).Matches(name), ReferenceMatch(AsciiLowered(pattern), name))
        << "prepared pattern '" << pattern << "' name '" << name << "'";
  }
}

TEST(MatchesPattern, ManyStarsAgainstALongNameStaysFast) {
  // A backtracking matcher takes exponential time here; this one is linear in the name.
  const std::string name(20000, 'a');
  // No 'b' in the name, so the last literal never matches. A matcher that retries every split of
  // the stars would not finish.
  EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*a*b", name));
  // The uppercase pattern can only be false for the right reason if NamePattern folds ASCII case
  // of the name.
  EXPECT_FALSE(NamePattern("*A*A*A*A*A*A*A*B").Matches(name));
  EXPECT_TRUE(MatchesPattern("*a*a*a*a*a*a*a*a", name));
}

// 64 names of 65,000 characters against "*", 2,000 "a" and "b*": a matcher that retries the
// literal run from every position of the name costs names x pattern, about 8e9 steps here.
// The child gets a CPU-time limit far above what a pass over the names needs.
TEST(NamePattern, LongNamesAgainstALongPatternCostTheirLengthNotLengthTimesPattern) {
  const std::string run(2000, 'a');
  const std::string pattern = "*" + run + "B*";
  std::vector<std::string> names;
  std::vector<bool> expected;
  for (int i = 0; i < 64; ++i) {
    // Even names are uppercase and odd ones lowercase. The expectation lowers them, so case must
    // not change the answer.
    std::string name(65000, i % 2 == 0 ? 'A' : 'a');
    // Some hold the run and a "b" after it, some a "b" after too short a run.
    const std::size_t at = 1000 + static_cast<std::size_t>(i) * 900;
    // For example, i = 3 puts 'b' at 3700 after a 3700-long run, which matches. i = 15 puts 'b' at
    // 14,500 but a 'c' at 13,500, leaving a run of 999, which does not.
    name[at] = i % 3 == 0 ? 'b' : 'x';
    if (i % 5 == 0) name[at - 1000] = 'c';
    names.push_back(name);
    expected.push_back(AsciiLowered(name).find(run + "b") != std::string::npos);
  }
  // Both outcomes must occur, so a matcher answering constantly cannot pass.
  ASSERT_NE(std::count(expected.begin(), expected.end(), true), 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), false), 0);
  const int status = test::RunInChild([&] {
    const rlimit limit{20, 20};  // seconds of CPU time
    // 9 reports that the limit could not be set, kept apart from a wrong answer.
    if (::setrlimit(RLIMIT_CPU, &limit) != 0) return 9;
    const NamePattern compiled(pattern);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (compiled.Matches(names[i]) != expected[i]) return 10;
      // MatchesPattern does not fold case (see "readme.txt" vs "README.TXT" in the table), so both
      // sides are lowered first.
      if (MatchesPattern(AsciiLowered(pattern), AsciiLowered(names[i])) != expected[i]) return 11;
    }
    return 0;
  });
  EXPECT_EQ(status, 0) << "-1: out of CPU time, 10: NamePattern, 11: MatchesPattern";
}

// Only ASCII letters fold: "*É" does not match "é", while "*é" matches "Xé".
TEST(NamePattern, ShortcutShapesIgnoreAsciiCaseOnly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.TXT", "Readme.txt", true},
      {"README*", "readme.md", true},
      {"Read.Me", "READ.ME", true},
      {"*", "", true},
      {"*.txt", "a.txt.gz", false},
      {"ab*", "a", false},
      {"*É", "é", false},
      {"*é", "Xé", true},
      {"a?c", "ABC", true},
      {"\xC3*", "\xC3\xA9", false},  // the prefix shortcut takes whole characters too
      {"\xC3*", "\xC3X", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamePattern(c.pattern).Matches(c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

// The shortcuts taken at a path's end must agree with finding its last component first.
TEST(NamePattern, LastComponentOfAPathMatchesAsTheComponentAlone) {
  const char* const patterns[] = {"*.txt", "*.TXT", "readme.txt", "README", "*",  "read*",
                                  "*a?c",  "*/b",   "*:b",        "a\\b",   "*é", "b",
                                  "?",     "*txt",  ".txt",       "*:",     "*\\"};
  const char* const paths[] = {"readme.txt",
                               "docs/README.TXT",
                               "docs\\readme.txt",
                               "c:readme.txt",
                               "readme.txt.gz",
                               "x/areadme.txt",
                               "a/b",
                               "a:b",
                               "a\\b",
                               "dir/",
                               ".txt",
                               "txt",
                               "x/abc",
                               "é",
                               "Xé/é",
                               "b",
                               "ab",
                               "/b",
                               "",
                               "a:"};
  for (const char* pattern : patterns) {
    const NamePattern compiled(pattern);
    for (const char* path : paths) {
      std::string plain = path;
      // LastComponent splits on '\\' (and ':' as in "c:x.tar.gz"), so '/' is turned into '\\'
      // first. MatchesLastComponent gets the raw path and must treat '/' as a separator itself.
      for (char& c : plain) {
        if (c == '/') c = '\\';
      }
      EXPECT_EQ(compiled.MatchesLastComponent(path), compiled.Matches(LastComponent(plain)))
          << pattern << " vs " << path;
    }
  }
}

TEST(PosFrom, FindsFromStartFoldingAsciiCase) {
  // Positions are 1-based, searching starts at the given position, and 0 means not found.
  EXPECT_EQ(PosFrom("\\", "a\\b\\d", 1), 2U);
  EXPECT_EQ(PosFrom("\\", "a\\b\\d", 3), 4U);
  EXPECT_EQ(PosFrom("\\", "a\\b\\d", 5), 0U);
  // "ab" is found at 2 in "xAB", since ASCII case is folded.
  EXPECT_EQ(PosFrom("ab", "xAB", 1), 2U);
  // An empty needle is reported as not found.
  EXPECT_EQ(PosFrom("", "abc", 1), 0U);
  EXPECT_EQ(PosFrom("abc", "ab", 1), 0U);
  EXPECT_EQ(PosFrom("b", "abc", 9), 0U);
  // Explicit lengths keep the NUL bytes in both views. The needle starts at the third byte, so 3.
  EXPECT_EQ(PosFrom(std::string_view("\x05\x06\0\0", 4), std::string_view("PK\x05\x06\0\0", 6), 1),
            3U);
}

TEST(LastPos, LastOccurrenceFromPositionTwo) {
  // The result is the 1-based start of the last occurrence: "ab" in "abab" starts at 1 and 3, so
  // 3.
  EXPECT_EQ(LastPos("ab", "abab"), 3U);
  EXPECT_EQ(LastPos("ab", "ab"), 1U);
  // 1 is expected both for a match at the very start and for no match at all.
  EXPECT_EQ(LastPos("ab", "xyz"), 1U);
  EXPECT_EQ(LastPos("aa", "aaaa"), 3U);  // overlapping occurrences count
}

TEST(LittleEndianValue, WrapsInThirtyTwoBits) {
  // Bytes are least significant first: 0x01 + 0x02 * 256 = 513.
  EXPECT_EQ(LittleEndianValue("\x01\x02"), 513);
  // Four 0xFF bytes fill 32 bits and read as -1.
  EXPECT_EQ(LittleEndianValue("\xFF\xFF\xFF\xFF"), -1);
  // Only the first four bytes count, so the trailing 0x07 leaves the value at 1.
  EXPECT_EQ(LittleEndianValue(std::string_view("\x01\0\0\0\x07", 5)), 1);
  EXPECT_EQ(LittleEndianValue(""), 0);
  // A single byte is not sign-extended: 0xFF gives 255.
  EXPECT_EQ(LittleEndianValue("\xFF"), 255);
}

TEST(SmallTextFixes, TwoDigitsSeparatorsAndLowercasing) {
  // One digit gets a leading zero. Two digits and the empty string stay as they are.
  EXPECT_EQ(TwoDigits("7"), "07");
  EXPECT_EQ(TwoDigits("12"), "12");
  EXPECT_EQ(TwoDigits(""), "");
  EXPECT_EQ(ToBackslashes("a/b/c\\d"), "a\\b\\c\\d");
  // The separator is appended only when the path does not already end in one.
  EXPECT_EQ(WithTrailingSeparator("/data"), "/data/");
  EXPECT_EQ(WithTrailingSeparator("/"), "/");
  // Non-ASCII letters keep their case, only A-Z change.
  EXPECT_EQ(AsciiLowered("ÀBC-Éz"), "Àbc-Éz");  // only A-Z change
}

// The folder part keeps its trailing separator or drive colon, so folder plus last component gives
// back the path.
TEST(Splitters, LastComponentFolderPartExtension) {
  struct Case {
    const char* path;
    const char* last;
    const char* folder;
    const char* extension;
  } cases[] = {
      {"docs\\a.txt", "a.txt", "docs\\", ".txt"}, {"a.txt", "a.txt", "", ".txt"},
      {"c:x.tar.gz", "x.tar.gz", "c:", ".gz"},    {"dir.d\\noext", "noext", "dir.d\\", ""},
      {"folder\\", "", "folder\\", ""},           {"报告\\表.doc", "表.doc", "报告\\", ".doc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    // The extension is taken from the last '.' of the last component only: "dir.d\\noext" has
    // none, and "x.tar.gz" gives ".gz".
    EXPECT_EQ(Extension(c.path), c.extension) << c.path;
  }
}

}  // namespace
}  // namespace orvalen
