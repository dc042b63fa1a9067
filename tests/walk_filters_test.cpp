/*
 * Builds a temporary tree of zip archives and runs the folder search over it with exclusion, depth
 * and size filters, then compares which archives gave rows. ArchiveNames turns each row into its
 * archive's path relative to the start folder and keeps one copy of each path. WalkFilter writes
 * the tree once in SetUp. Its Run method sets up one table case, resets the shared counters and
 * returns the sorted names, which the test then checks against the counters. A second table checks
 * ParseByteSize on unit suffixes, bounds and malformed text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "search/filters.h"
#include "search/walk.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

using Names = std::vector<std::string>;

class ArchiveNames : public SearchHooks {
 public:
  explicit ArchiveNames(std::size_t rootLength) : rootLength_(rootLength) {}
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view,
           const EntryDetails&) override {
    // The root length includes the separating slash, so for root "/tmp/t" (6 chars, length 7)
    // "/tmp/t/src/keep.zip" becomes "src/keep.zip".
    const std::string relative = archive->path.substr(rootLength_);
    // big.zip yields 200 rows, one per entry, but is kept once here, so names lists archives, not
    // entries.
    if (std::find(names.begin(), names.end(), relative) == names.end()) names.push_back(relative);
  }
  void ArchiveFailed(std::string_view path, const Failure&) override {
    // Run expects this to stay empty in every case.
    failures.emplace_back(path);
  }
  Names names;
  Names failures;

 private:
  std::size_t rootLength_;
};

// One row of the filter table: the filters to apply, the sorted relative names expected, and the
// expected count of archives skipped for size.
struct FilterCase {
  const char* what;
  Names excludes;
  bool caseSensitive = false;
  std::optional<std::uint32_t> maxDepth;
  std::optional<std::uint64_t> maxArchiveSize;
  Names expected;
  std::uint64_t skipped = 0;
};

class WalkFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string hit = BuildZip({ZipEntry("x.txt")});
    std::vector<ZipEntry> many;
    // Two hundred entries make big.zip larger than the one-entry archives, so a size limit can
    // separate it from the rest.
    for (int i = 0; i < 200; ++i) many.emplace_back("entry-" + std::to_string(i) + ".txt");
    big_ = BuildZip(many);
    dir_.Write("a.zip", hit);
    dir_.Write("big.zip", big_);
    dir_.Write("old.bak.zip", hit);
    dir_.Write("build/x.zip", hit);
    dir_.Write("src/build/y.zip", hit);
    dir_.Write("src/keep.zip", hit);
    dir_.Write("src/deep/er/z.zip", hit);
    dir_.Write("Node_Modules/n.zip", hit);
    // A folder named like an archive, used to tell folder-only exclusions from name exclusions.
    dir_.Write("old.bak.zip.d/w.zip", hit);
  }

  Names Run(const FilterCase& c) {
    SearchSettings settings;
    settings.startFolder = dir_.Path();
    settings.namePattern = "*.txt";
    settings.archivePatterns = {"*.zip"};
    settings.match.caseSensitive = c.caseSensitive;
    settings.filters.excludes = c.excludes;
    settings.filters.maxDepth = c.maxDepth;
    settings.filters.maxArchiveSize = c.maxArchiveSize;
    // Plus one for the slash after the start folder.
    ArchiveNames hooks(dir_.Path().size() + 1);
    // Cleared per case so each case's counters stand alone.
    counters_ = {};
    EXPECT_EQ(SearchFolder(settings, hooks, counters_), Failure()) << c.what;
    EXPECT_TRUE(hooks.failures.empty()) << c.what;
    // Walk order is not fixed; the expected lists are in the same byte order, so "Node_Modules"
    // sorts before "a.zip".
    std::sort(hooks.names.begin(), hooks.names.end());
    return hooks.names;
  }

  TempDir dir_;
  std::string big_;
  SearchCounters counters_;
};

TEST_F(WalkFilter, ExclusionsDepthAndSizeOnAMadeTree) {
  const Names all = {
      "Node_Modules/n.zip",  "a.zip",           "big.zip",           "build/x.zip", "old.bak.zip",
      "old.bak.zip.d/w.zip", "src/build/y.zip", "src/deep/er/z.zip", "src/keep.zip"};
  // Returns all minus the given names, keeping their sorted order.
  const auto without = [&all](const Names& gone) {
    Names kept;
    for (const std::string& name : all) {
      if (std::find(gone.begin(), gone.end(), name) == gone.end()) kept.push_back(name);
    }
    return kept;
  };
  // In the depth cases, depth 1 keeps only the start folder's archives, and depth 2 drops
  // src/build/y.zip and src/deep/er/z.zip, which lie two and three folders down.
  const FilterCase cases[] = {
      {"no filter", {}, false, std::nullopt, std::nullopt, all},
      {"a name at any depth",
       {"build"},
       false,
       std::nullopt,
       std::nullopt,
       without({"build/x.zip", "src/build/y.zip"})},
      {"a leading slash anchors at the start folder",
       {"/build"},
       false,
       std::nullopt,
       std::nullopt,
       without({"build/x.zip"})},
      {"a path below the start folder",
       {"src/build"},
       false,
       std::nullopt,
       std::nullopt,
       without({"src/build/y.zip"})},
      {"double star for any folders",
       {"**/er"},
       false,
       std::nullopt,
       std::nullopt,
       without({"src/deep/er/z.zip"})},
      {"an archive by path",
       {"src/**/z.zip"},
       false,
       std::nullopt,
       std::nullopt,
       without({"src/deep/er/z.zip"})},
      {"an archive by name",
       {"*.bak.zip"},
       false,
       std::nullopt,
       std::nullopt,
       without({"old.bak.zip"})},
      {"a trailing slash keeps to folders",
       {"*.bak.zip*/"},
       false,
       std::nullopt,
       std::nullopt,
       without({"old.bak.zip.d/w.zip"})},
      {"ASCII case ignored",
       {"node_modules"},
       false,
       std::nullopt,
       std::nullopt,
       without({"Node_Modules/n.zip"})},
      {"case-sensitive", {"node_modules"}, true, std::nullopt, std::nullopt, all},
      {"several",
       {"src", "a.*", "BIG.ZIP"},
       false,
       std::nullopt,
       std::nullopt,
       {"Node_Modules/n.zip", "build/x.zip", "old.bak.zip", "old.bak.zip.d/w.zip"}},
      {"depth 0 examines nothing", {}, false, 0U, std::nullopt, {}},
      {"depth 1 is the start folder's own",
       {},
       false,
       1U,
       std::nullopt,
       {"a.zip", "big.zip", "old.bak.zip"}},
      {"depth 2 one level down",
       {},
       false,
       2U,
       std::nullopt,
       without({"src/build/y.zip", "src/deep/er/z.zip"})},
      {"bigger archives skipped",
       {},
       false,
       std::nullopt,
       big_.size() - 1,
       without({"big.zip"}),
       1},
      {"an archive of the size itself kept", {}, false, std::nullopt, big_.size(), all},
  };
  // Every archive in the tree holds a .txt entry, so each scanned archive gives exactly one name
  // and the scanned count equals the expected list's length.
  for (const FilterCase& c : cases) {
    EXPECT_EQ(Run(c), c.expected) << c.what;
    EXPECT_EQ(counters_.archivesSkipped, c.skipped) << c.what;
    EXPECT_EQ(counters_.archivesScanned, c.expected.size()) << c.what;
    EXPECT_EQ(counters_.archivesFailed, 0U) << c.what;
  }
}

// Units are powers of 1024, so "64k" is 65536. "16777216T" is 2^24 times 2^40, or 2^64, one past
// the largest value, and must be refused like the 20-digit decimal one past UINT64_MAX.
TEST(ParseByteSize, UnitsAreBinaryAndOverflowIsRefused) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"0", 0},
      {"4096", 4096},
      {"64k", 64 << 10},
      {"64K", 64 << 10},
      {"64kB", 64 << 10},
      {"64KiB", 64 << 10},
      {"10M", 10ULL << 20},
      {"2g", 2ULL << 30},
      {"1T", 1ULL << 40},
      {"12B", 12},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"16777216T", std::nullopt},
      {"", std::nullopt},
      {"k", std::nullopt},
      {"-1", std::nullopt},
      {"1.5M", std::nullopt},
      {"10 M", std::nullopt},
      {"10X", std::nullopt},
      {"10iB", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace orvalen::test
