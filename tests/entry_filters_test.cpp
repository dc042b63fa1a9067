#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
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

// An MS-DOS date and time as a ZIP header holds them.
constexpr std::uint32_t Dos(unsigned year, unsigned month, unsigned day, unsigned hour,
                            unsigned minute, unsigned second) {
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         (second / 2);
}

ZipEntry Sized(const std::string& name, std::uint32_t size, std::uint32_t dosDateTime) {
  ZipEntry e(name);
  e.size = size;
  e.dosDateTime = dosDateTime;
  return e;
}

// The local zone is fixed for the test (central Europe, by a POSIX rule that needs no zone
// files), whatever the machine's.
class FixedZone {
 public:
  FixedZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  ~FixedZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  FixedZone(const FixedZone&) = delete;
  FixedZone& operator=(const FixedZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(ParseTimePoint, DatesTimesZonesAndDurations) {
  const FixedZone zone;
  constexpr std::int64_t kNow = 1'700'000'000;
  const struct {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"2024-01-31", Utc(2024, 1, 31) - 3600},  // local midnight, an hour ahead of UTC in winter
      {"2024-01-31T12:00", Utc(2024, 1, 31, 11)},
      {"2024-01-31 12:00", Utc(2024, 1, 31, 11)},
      {"2024-01-31t12:00:30", Utc(2024, 1, 31, 11, 0, 30)},
      {"2024-07-01T12:00", Utc(2024, 7, 1, 10)},  // summer time: two hours ahead
      {"2024-01-31T12:00:30Z", Utc(2024, 1, 31, 12, 0, 30)},
      {"2024-01-31T12:00z", Utc(2024, 1, 31, 12)},
      {"2024-01-31T12:00+05:30", Utc(2024, 1, 31, 6, 30)},
      {"2024-01-31T12:00-0500", Utc(2024, 1, 31, 17)},
      {"2024-01-31T12:00:00+02", Utc(2024, 1, 31, 10)},
      {"2024-02-29T00:00Z", Utc(2024, 2, 29)},
      {"1969-12-31T23:59:59Z", -1},
      {"30d", kNow - 30 * 86400},
      {"90s", kNow - 90},
      {"15m", kNow - 15 * 60},
      {"12h", kNow - 12 * 3600},
      {"2w", kNow - 14 * 86400},
      {"0d", kNow},
      {"106751991167300d", kNow - 106751991167300 * 86400},
      // Not times.
      {"", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-32", std::nullopt},
      {"2024-01-00", std::nullopt},
      {"2024-1-31", std::nullopt},
      {"24-01-31", std::nullopt},
      {"2024-01-31T24:00", std::nullopt},
      {"2024-01-31T12:60", std::nullopt},
      {"2024-01-31T12:00:60", std::nullopt},
      {"2024-01-31T12", std::nullopt},
      {"2024-01-31T", std::nullopt},
      {"2024-01-31Z", std::nullopt},
      {"2024-01-31T12:00+", std::nullopt},
      {"2024-01-31T12:00+24:00", std::nullopt},
      {"2024-01-31T12:00+02:", std::nullopt},
      {"2024-01-31T12:00 ", std::nullopt},
      {"2024-01-31T12:00ZZ", std::nullopt},
      {"30", std::nullopt},
      {"d", std::nullopt},
      {"-5d", std::nullopt},
      {"+5d", std::nullopt},
      {"5D", std::nullopt},
      {"5y", std::nullopt},
      {"1.5d", std::nullopt},
      {"5 d", std::nullopt},
      {"106751991167301d", std::nullopt},
      {"99999999999999999999s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimePoint(c.text, kNow), c.expected) << c.text;
}

TEST(EntryFilters, BoundsAreInclusiveExceptOlderAndUnknownDetailsKeep) {
  const std::int64_t noon = Utc(2024, 1, 31, 12);
  const auto details = [](std::uint64_t size, std::int64_t modified, std::uint32_t nanos = 0) {
    EntryDetails d;
    d.size = size;
    d.modified = modified;
    d.modifiedNanos = nanos;
    return d;
  };
  EntryFilters sizes;
  sizes.minSize = 100;
  sizes.maxSize = 200;
  EntryFilters newer;
  newer.newer = noon;
  EntryFilters older;
  older.older = noon;
  const struct {
    const char* what;
    const EntryFilters& filters;
    EntryDetails details;
    bool folder;
    bool kept;
  } cases[] = {
      {"below the least size", sizes, details(99, noon), false, false},
      {"the least size", sizes, details(100, noon), false, true},
      {"the most size", sizes, details(200, noon), false, true},
      {"above the most size", sizes, details(201, noon), false, false},
      {"no size", sizes, details(EntryDetails::kUnknownSize, noon), false, true},
      {"a folder has no size to compare", sizes, details(5000, noon), true, true},
      {"newer: the very second", newer, details(1, noon), false, true},
      {"newer: a fraction before", newer, details(1, noon - 1, 999'999'999), false, false},
      {"newer: no time", newer, details(1, EntryDetails::kUnknownTime), false, true},
      {"older: the very second is not before", older, details(1, noon), false, false},
      {"older: a fraction before", older, details(1, noon - 1, 999'999'999), false, true},
      {"older: no time", older, details(1, EntryDetails::kUnknownTime), false, true},
      {"older: a folder's time counts", older, details(1, noon + 5), true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filters.Keeps(c.details, c.folder), c.kept) << c.what;
  EXPECT_TRUE(EntryFilters{}.Empty());
  EXPECT_FALSE(sizes.Empty());
  EXPECT_FALSE(older.Empty());
}

class Rows : public SearchHooks {
 public:
  explicit Rows(std::size_t rootLength) : rootLength_(rootLength) {}
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails&) override {
    rows.push_back(archive->path.substr(rootLength_) + ":" + std::string(entry));
  }
  void ArchiveFailed(std::string_view path, const Failure&) override {
    failures.emplace_back(path);
  }
  Names rows;
  Names failures;

 private:
  std::size_t rootLength_;
};

// Sizes and DOS times are exact in the made ZIPs; a DOS time carries no zone and is read as UTC.
class EntryFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", BuildZip({
                            Sized("small.txt", 100, Dos(2024, 1, 10, 8, 0, 0)),
                            Sized("mid.txt", 64 << 10, Dos(2024, 1, 31, 12, 0, 0)),
                            Sized("big.txt", 10 << 20, Dos(2024, 2, 15, 0, 0, 0)),
                            Sized("notime.txt", 5000, 0),
                            ZipEntry("dir/"),
                            Sized("dir/deep.txt", 1 << 20, Dos(2023, 12, 31, 23, 59, 58)),
                        }));
    dir_.Write("sub/b.zip",
               BuildZip({Sized("b.txt", (64 << 10) - 1, Dos(2024, 1, 31, 11, 59, 58))}));
    const std::string inner = BuildZip({
        Sized("in-old.txt", 10, Dos(2020, 1, 1, 0, 0, 0)),
        Sized("in-new.txt", 2 << 20, Dos(2024, 6, 1, 0, 0, 0)),
    });
    dir_.Write("outer.zip", BuildZip({StoredEntry("inner.zip", inner)}));
  }

  Names Run(const EntryFilters& filters, const std::string& pattern = "*.txt",
            bool folders = false) {
    SearchSettings settings;
    settings.startFolder = dir_.Path();
    settings.namePattern = pattern;
    settings.archivePatterns = {"*.zip"};
    settings.folderTarget = folders;
    settings.nestedDepth = 1;
    settings.entryFilters = filters;
    Rows hooks(dir_.Path().size() + 1);
    SearchCounters counters;
    EXPECT_EQ(SearchFolder(settings, hooks, counters), Failure());
    EXPECT_TRUE(hooks.failures.empty());
    std::sort(hooks.rows.begin(), hooks.rows.end());
    return hooks.rows;
  }

  TempDir dir_;
};

TEST_F(EntryFilter, EachBoundAndTheirCombinationKeepExactlyTheRightHits) {
  const std::string small = "a.zip:small.txt";
  const std::string mid = "a.zip:mid.txt";
  const std::string big = "a.zip:big.txt";
  const std::string noTime = "a.zip:notime.txt";
  const std::string deep = "a.zip:dir\\deep.txt";
  const std::string b = "sub/b.zip:b.txt";
  const std::string inOld = "outer.zip:inner.zip\\\\in-old.txt";
  const std::string inNew = "outer.zip:inner.zip\\\\in-new.txt";
  const auto sorted = [](Names names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto with = [](auto set) {
    EntryFilters f;
    set(f);
    return f;
  };
  const struct {
    const char* what;
    EntryFilters filters;
    Names expected;
  } cases[] = {
      {"none", {}, {small, mid, big, noTime, deep, b, inOld, inNew}},
      {"at least 64k",
       with([](EntryFilters& f) { f.minSize = 64 << 10; }),
       {mid, big, deep, inNew}},
      {"at most 64k - 1",
       with([](EntryFilters& f) { f.maxSize = (64 << 10) - 1; }),
       {small, noTime, b, inOld}},
      {"at or after noon",
       with([](EntryFilters& f) { f.newer = Utc(2024, 1, 31, 12); }),
       {mid, big, noTime, inNew}},
      {"before noon",
       with([](EntryFilters& f) { f.older = Utc(2024, 1, 31, 12); }),
       {small, noTime, deep, b, inOld}},
      {"all four",
       with([](EntryFilters& f) {
         f.minSize = 1 << 10;
         f.maxSize = 2 << 20;
         f.newer = Utc(2024, 1, 1);
         f.older = Utc(2024, 3, 1);
       }),
       {mid, noTime, b}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.filters), sorted(c.expected)) << c.what;
}

TEST_F(EntryFilter, FolderHitsAndHitsWithoutATimeAreKept) {
  EntryFilters filters;
  filters.minSize = 1ULL << 40;
  filters.newer = Utc(2100, 1, 1);
  EXPECT_EQ(Run(filters, "dir", true), Names({"a.zip:dir"}));
  EXPECT_EQ(Run(filters, "*.txt"), Names());
  filters.minSize.reset();
  EXPECT_EQ(Run(filters, "*.txt"), Names({"a.zip:notime.txt"}));
}

}  // namespace
}  // namespace orvalen::test
