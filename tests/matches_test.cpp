#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "readers/matches.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "tests/ace_builder.h"
#include "tests/cab_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen {
namespace {

using Names = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, bool>>;

Names Collect(const Entries& entries, const char* pattern, bool folders) {
  const NameGlobMatcher p(pattern);
  MatchCollector collector(p, folders);
  for (const auto& [path, isFolder] : entries) collector.Add(path, isFolder);
  return collector.Take();
}

TEST(MatchCollector, FileSearchKeepsEveryMatchingFileEntry) {
  const Entries entries = {{"/lead/a.txt", false}, {"a.txt", false}, {"a.txt", false},
                           {"dir/", false},        {"b.TXT", false}, {"x//y.txt", false}};
  EXPECT_EQ(Collect(entries, "*.txt", false),
            Names({"lead\\a.txt", "a.txt", "a.txt", "b.TXT", "x\\y.txt"}));
}

// Every mix of separators comes out with one "\\" between components and none at either end,
// whether the path is a file hit or only shows folders.
TEST(MatchCollector, SeparatorsComeOutSingleBackslashes) {
  struct Case {
    const char* stored;
    const char* file;
    const char* folder;
  } cases[] = {
      {"a/b/c.txt", "a\\b\\c.txt", "a\\b"},
      {"a\\b\\c.txt", "a\\b\\c.txt", "a\\b"},
      {"a\\b/c.txt", "a\\b\\c.txt", "a\\b"},
      {"a/b\\c.txt", "a\\b\\c.txt", "a\\b"},
      {"/a//b/c.txt", "a\\b\\c.txt", "a\\b"},
      {"\\\\a\\/b//c.txt", "a\\b\\c.txt", "a\\b"},
      {"a/b/c:d.txt", "a\\b\\c:d.txt", "a\\b"},
      {"c.txt", "c.txt", nullptr},
      {"/c.txt", "c.txt", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Collect({{c.stored, false}}, "*.txt", false), Names({c.file})) << c.stored;
    const Names folders = Collect({{c.stored, false}}, "b", true);
    EXPECT_EQ(folders, c.folder ? Names({c.folder}) : Names()) << c.stored;
  }
}

TEST(MatchCollector, FolderSearchListsEachFolderOnceInFirstMetCase) {
  const Entries entries = {{"Src/Lib/a.c", false}, {"src/lib/", true}, {"SRC/lib/b.c", false},
                           {"src/Tools", true},    {"docs/x", false},  {"Src/Lib/Deep/c", false}};
  EXPECT_EQ(Collect(entries, "*", true),
            Names({"Src", "Src\\Lib", "src\\Tools", "docs", "Src\\Lib\\Deep"}));
  EXPECT_EQ(Collect(entries, "lib", true), Names({"Src\\Lib"}));
}

// Found by the cab fuzz target: a folder's name was matched whole, colon and all, where a file's
// is matched on the text after its last colon.
TEST(MatchCollector, FolderNameIsMatchedOnTheTextAfterItsLastColon) {
  const Entries entries = {{"read:zzz/up/a.txt", false}, {"c:/x/", true}};
  EXPECT_EQ(Collect(entries, "*a*", true), Names());
  EXPECT_EQ(Collect(entries, "read*", true), Names());
  EXPECT_EQ(Collect(entries, "zzz", true), Names({"read:zzz"}));
  EXPECT_EQ(Collect(entries, "*", true), Names({"read:zzz", "read:zzz\\up", "c:", "c:\\x"}));
}

TEST(MatchCollector, ManyFoldersStayDistinct) {
  const NameGlobMatcher p("*");
  MatchCollector collector(p, true);
  for (int i = 0; i < 20000; ++i) {
    collector.Add("root/d" + std::to_string(i % 5000) + "/f" + std::to_string(i), false);
  }
  EXPECT_EQ(collector.Count(), 5001U);
}

// One entry "a\a\...\a" of 64 KiB shows 32767 nested folders whose paths add up to a gigabyte:
// each is listed, as a slice of that one entry.
TEST(MatchCollector, FolderSearchOfOneVeryDeepPathListsEveryFolder) {
  std::string deep;
  while (deep.size() < 65534) deep += "a\\";
  deep.pop_back();
  const NameGlobMatcher p("*");
  MatchCollector collector(p, true);
  collector.Add(deep, false);
  collector.Add("later/x.txt", false);
  const MatchList folders = collector.Take();
  ASSERT_EQ(folders.size(), 32766U + 1);
  for (std::size_t i = 0; i + 1 < folders.size(); ++i) {
    ASSERT_EQ(folders.Path(i), std::string_view(deep).substr(0, 2 * i + 1));  // outermost first
  }
  EXPECT_EQ(folders.back(), "later");
  // A file search is not affected, and a narrow pattern finds the deepest folder.
  EXPECT_EQ(Collect({{deep, false}}, "*", false), Names({deep}));
  EXPECT_EQ(Collect({{deep + "\\b\\c", false}}, "b", true), Names({deep + "\\b"}));
}

// Entries whose deep paths share nothing: every component is a folder of its own. The paths of
// all those folders add up to the names times half their depth; a folder search keeps instead
// each folder's folded name and a few words, so it fits in a few times the names.
TEST(MatchCollector, FolderSearchOfDeepPathsThatShareNothingStaysWithinAFewTimesTheNames) {
  if (!test::kAddressSpaceLimits) GTEST_SKIP() << "no address space limit under AddressSanitizer";
  constexpr std::size_t kDepth = 64;
  constexpr std::size_t kNameBytes = 4U << 20;
  std::vector<std::string> paths;
  std::size_t nameBytes = 0;
  std::size_t folders = 0;
  for (std::uint32_t n = 0; nameBytes < kNameBytes; ++n) {
    std::string path;
    for (std::size_t level = 0; level < kDepth; ++level) {
      const std::uint32_t v = n * 64 + static_cast<std::uint32_t>(level);
      for (int k = 0; k < 6; ++k) path += static_cast<char>('a' + (v >> (4 * k) & 15));
      path += '/';
    }
    path += "file.txt";
    nameBytes += path.size();
    folders += kDepth;
    paths.push_back(std::move(path));
  }
  for (const char* pattern : {"*", "no such folder"}) {
    SCOPED_TRACE(pattern);
    const int status = test::RunInChild([&] {
      // Room for this process as it is, and 16 bytes per byte of name besides.
      if (!test::LimitAddressSpaceGrowth(16 * kNameBytes)) return 9;
      const NameGlobMatcher p(pattern);
      MatchCollector collector(p, true);
      for (const std::string& path : paths) collector.Add(path, false);
      const MatchList listed = collector.Take();
      if (listed.size() != (pattern[0] == '*' ? folders : 0)) return 10;
      return 0;
    });
    EXPECT_EQ(status, 0) << "-1: out of memory, 9: limit, 10: folders listed";
  }
}

// Folders that differ only in case are one folder, ASCII or not: Unicode simple case folding.
TEST(MatchCollector, FoldersDifferingOnlyInCaseAreListedOnce) {
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"Docs", "DOCS", true},
      {"\xD0\x94\xD0\xBE\xD0\xBA", "\xD0\xB4\xD0\xBE\xD0\xBA", true},  // Док, док
      {"\xC3\x84rger", "\xC3\xA4RGER", true},                          // Ärger, äRGER
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", true},  // ΣΑΣ, σας
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin", true},  // Kelvin sign
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", false},                      // "ß" is "ss" only in full folding
      {"\xC4\xB0", "i", false},                // dotted capital I folds only in Turkish
      {"\xE6\x8A\xA5", "\xE6\x8A\xA5", true},  // no case at all
  };
  for (const auto& c : cases) {
    const std::string a = c.first;
    const std::string b = c.second;
    const Names expected =
        c.same ? Names({"top", "top\\" + a}) : Names({"top", "top\\" + a, "TOP\\" + b});
    EXPECT_EQ(Collect({{"top/" + a + "/x.txt", false},
                       {"TOP/" + b + "/y.txt", false},
                       {"top/" + b + "/", true}},
                      "*", true),
              expected)
        << a << " and " << b;
  }
}

// Ärger\Д\a.txt and äRGER\д\b.txt show two folders, not four, whatever the format; a cabinet
// stores no folders at all, so its folders are all derived from the file names.
TEST(MatchCollector, NonAsciiCaseFoldersAreOneFolderInEveryFormat) {
  const std::string first = "\xC3\x84rger\\\xD0\x94\\a.txt";
  const std::string second = "\xC3\xA4RGER\\\xD0\xB4\\b.txt";
  // RAR5 separates with "/" only; a backslash is part of its names.
  const auto slashed = [](std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  const test::TempDir dir;
  const struct {
    const char* file;
    test::ReaderFn reader;
    std::string bytes;
  } kinds[] = {
      {"a.zip", ListZipMatches,
       test::BuildZip({test::ZipEntry(first), test::ZipEntry(slashed(second))})},
      {"a4.rar", ListRarMatches,
       test::rar::Rar4Builder()
           .Main()
           .File(test::rar::File4(first))
           .File(test::rar::File4(second))
           .End()
           .Str()},
      {"a5.rar", ListRarMatches,
       test::rar::Rar5Builder()
           .Main()
           .File(test::rar::File5(slashed(first)))
           .File(test::rar::File5(slashed(second)))
           .End()
           .Str()},
      {"a.ace", ListAceMatches,
       test::ace::Archive({test::ace::File(first), test::ace::File(second)})},
      {"a.cab", ListCabMatches, test::cab::BuildCab(test::cab::Plan({first, second})).bytes},
  };
  for (const auto& kind : kinds) {
    const std::string path = dir.Write(kind.file, kind.bytes);
    EXPECT_EQ(test::ListWith(kind.reader, path, "*", true),
              Names({"\xC3\x84rger", "\xC3\x84rger\\\xD0\x94"}))
        << kind.file;
    EXPECT_EQ(test::ListWith(kind.reader, path, "*.TXT", false).size(), 2U) << kind.file;
  }
}

TEST(MatchCollector, WideTreesOfOrdinaryDepthAreNeverCut) {
  Entries entries;
  Names expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string top = "top" + std::to_string(i);
    const std::string mid = top + "/" + std::string(200, 'm') + std::to_string(i);
    entries.push_back({mid + "/leaf/file.txt", false});
    expected.push_back(top);
    expected.push_back(top + "\\" + std::string(200, 'm') + std::to_string(i));
    expected.push_back(expected.back() + "\\leaf");
  }
  EXPECT_EQ(Collect(entries, "*", true), expected);
}

TEST(DecodeName, Utf8KeptLegacyBytesReadAsGbk) {
  EXPECT_EQ(DecodeName("plain.txt"), "plain.txt");
  EXPECT_EQ(DecodeName("报告.txt"), "报告.txt");
  EXPECT_EQ(DecodeName("\xB1\xA8\xB8\xE6"), "报告");
  EXPECT_EQ(DecodeName("a\xFF"), "a\xEF\xBF\xBD");  // not even GBK: U+FFFD
  EXPECT_EQ(DecodeName("\x81"), "\xEF\xBF\xBD");    // a lead byte cut short
}

}  // namespace
}  // namespace orvalen
