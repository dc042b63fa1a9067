#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "readers/matches.h"
#include "readers/names.h"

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

TEST(MatchCollector, ManyFoldersStayDistinct) {
  const NameGlobMatcher p("*");
  MatchCollector collector(p, true);
  for (int i = 0; i < 20000; ++i) {
    collector.Add("root/d" + std::to_string(i % 5000) + "/f" + std::to_string(i), false);
  }
  EXPECT_EQ(collector.Count(), 5001U);
}

// One entry "a\a\...\a" of 64 KiB shows 32767 nested folders whose paths add up to a gigabyte;
// they used to be kept whole twice over, and looked up prefix by prefix.
TEST(MatchCollector, FolderSearchOfOneVeryDeepPathStaysWithinItsBudget) {
  std::string deep;
  while (deep.size() < 65534) deep += "a\\";
  deep.pop_back();
  const NameGlobMatcher p("*");
  MatchCollector collector(p, true);
  collector.Add(deep, false);
  collector.Add("later/x.txt", false);  // past the budget nothing more is kept
  const Names folders = collector.Take();
  ASSERT_GT(folders.size(), 1000U);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    ASSERT_EQ(folders[i], deep.substr(0, 2 * i + 1));  // outermost first, none skipped
    bytes += folders[i].size();
  }
  EXPECT_LT(folders.size(), 32767U);
  EXPECT_LE(bytes, MatchCollector::kFolderBytesFloor +
                       MatchCollector::kFolderBytesPerNameByte * deep.size());
  // A file search is not affected, and a narrow pattern finds the deepest folder.
  EXPECT_EQ(Collect({{deep, false}}, "*", false), Names({deep}));
  EXPECT_EQ(Collect({{deep + "\\b\\c", false}}, "b", true), Names({deep + "\\b"}));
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
