// Archives inside archives: the walk looks into them when asked, through every kind of holder,
// down to the depth asked, within the unpacking limits, and reports the chain of each hit and
// of each inner archive it could not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "readers/file.h"
#include "search/rows.h"
#include "search/walk.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

class Recorder : public SearchHooks {
 public:
  void Status(std::string_view text) override { statuses.emplace_back(text); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails&) override {
    rows.push_back(Relative(archive->path) + " | " + std::string(entry));
    if (abortAfterRows > 0 && rows.size() >= abortAfterRows) aborted = true;
  }
  void ArchiveFailed(std::string_view path, std::string_view reason) override {
    failures.push_back(Relative(path) + ": " + std::string(reason));
  }
  bool Aborted() const override { return aborted; }

  std::string Relative(std::string_view path) const {
    return std::string(path.starts_with(root) ? path.substr(root.size()) : path);
  }

  std::string root;
  std::vector<std::string> statuses, rows, failures;
  std::size_t abortAfterRows = 0;
  bool aborted = false;
};

// A ZIP that stores its entries as they are, so an archive among them can be read in place.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<ZipEntry> entries;
  for (const auto& [name, data] : files) entries.push_back(StoredEntry(name, data));
  return BuildZip(entries);
}

const std::string kInner = StoredZip({{"docs/a.txt", "a"}, {"b.txt", "b"}, {"c.dat", "c"}});

class Nested : public ::testing::Test {
 protected:
  Recorder Search(int depth, std::string pattern = "*.txt", bool folders = false,
                  std::vector<std::string> kinds = {"*.zip"}, std::uint64_t limit = 0) {
    SearchSettings settings;
    settings.startFolder = dir_.Path();
    settings.namePattern = std::move(pattern);
    settings.folderTarget = folders;
    settings.archivePatterns = std::move(kinds);
    settings.nestedDepth = depth;
    if (limit != 0) settings.nestedLimit = limit;
    Recorder recorder;
    recorder.root = dir_.Path() + "/";
    counters_ = {};
    SearchFolder(settings, recorder, counters_);
    std::sort(recorder.rows.begin(), recorder.rows.end());
    return recorder;
  }
  // Runs a tool's command line in the test folder; skips the test when the tool is missing.
  bool Make(const char* tool, const std::string& commandLine) {
    if (!HaveTool(tool)) return false;
    return RunCommand("cd '" + dir_.Path() + "' && " + commandLine + " >/dev/null 2>&1") == 0;
  }

  TempDir dir_;
  SearchCounters counters_;
};

using Rows = std::vector<std::string>;

TEST_F(Nested, OffByDefaultInnerArchivesAreNotLookedInto) {
  dir_.Write("outer.zip", StoredZip({{"inner.zip", kInner}, {"top.txt", "t"}}));
  const Recorder r = Search(0);
  EXPECT_EQ(r.rows, Rows({"outer.zip | top.txt"}));
  EXPECT_EQ(counters_.archivesScanned, 1U);
}

// An inner archive whose name is in a legacy code page waits, with where its bytes lie, until the
// page is detected: it is looked into under its decoded name.
TEST_F(Nested, InnerArchiveWithALegacyNameIsReadUnderItsDecodedName) {
  dir_.Write("outer.zip",
             BuildZip({StoredEntry(EncodedIn("Новая папка/отчёт за год.txt", "CP866"), "t"),
                       StoredEntry(EncodedIn("Документы/Письмо директору.zip", "CP866"), kInner)}));
  const Recorder r = Search(1);
  EXPECT_EQ(r.rows, Rows({"outer.zip | Документы\\Письмо директору.zip\\\\b.txt",
                          "outer.zip | Документы\\Письмо директору.zip\\\\docs\\a.txt",
                          "outer.zip | Новая папка\\отчёт за год.txt"}));
  EXPECT_TRUE(r.failures.empty()) << r.failures[0];
  EXPECT_EQ(counters_.innerArchivesScanned, 1U);
}

// The stored entry's CRC is wrong on purpose: unpacking checks it and fails, so the hits can only
// come from reading the bytes where they lie.
TEST_F(Nested, StoredZipInZipIsReadInPlace) {
  ZipEntry inner = StoredEntry("sub/inner.zip", kInner);
  inner.crc ^= 1;
  dir_.Write("outer.zip", BuildZip({inner, StoredEntry("top.txt", "t")}));
  const Recorder r = Search(1);
  EXPECT_EQ(r.rows, Rows({"outer.zip | sub\\inner.zip\\\\b.txt",
                          "outer.zip | sub\\inner.zip\\\\docs\\a.txt", "outer.zip | top.txt"}));
  EXPECT_TRUE(r.failures.empty()) << r.failures[0];
  EXPECT_EQ(counters_.archivesScanned, 2U);
  EXPECT_EQ(counters_.innerArchivesScanned, 1U);
}

TEST_F(Nested, RowsOfInnerArchivesShowTheChainInEveryColumn) {
  dir_.Write("outer.zip", StoredZip({{"inner.zip", kInner}}));
  const Recorder r = Search(1, "a.txt");
  ASSERT_EQ(r.rows, Rows({"outer.zip | inner.zip\\\\docs\\a.txt"}));
  const std::string entry = "inner.zip\\\\docs\\a.txt";
  EXPECT_EQ(RowName(entry), "a.txt");
  EXPECT_EQ(RowPathInArchive(entry), "\\inner.zip\\\\docs\\");
  const EntryChain chain = SplitEntryChain(entry);
  EXPECT_EQ(chain.innerArchives, std::vector<std::string_view>({"inner.zip"}));
  EXPECT_EQ(chain.path, "docs\\a.txt");
  EXPECT_TRUE(SplitEntryChain("docs\\a.txt").innerArchives.empty());
}

TEST_F(Nested, FolderHitsAndImpliedFoldersInsideInnerArchives) {
  dir_.Write("outer.zip", StoredZip({{"inner.zip", kInner}, {"docs/x.txt", "x"}}));
  const Recorder r = Search(1, "docs", true);
  EXPECT_EQ(r.rows, Rows({"outer.zip | docs", "outer.zip | inner.zip\\\\docs"}));
}

TEST_F(Nested, OnlyNamesOfTheKindsSearchedAreLookedInto) {
  dir_.Write("outer.zip", StoredZip({{"inner.jar", kInner}, {"inner.zip", kInner}}));
  EXPECT_EQ(Search(1, "a.txt").rows, Rows({"outer.zip | inner.zip\\\\docs\\a.txt"}));
  EXPECT_EQ(Search(1, "a.txt", false, {"*.zip", "*.jar"}).rows,
            Rows({"outer.zip | inner.jar\\\\docs\\a.txt", "outer.zip | inner.zip\\\\docs\\a.txt"}));
}

TEST_F(Nested, AnEntryNamedLikeAnArchiveThatIsNoneIsOnlyAFile) {
  dir_.Write("outer.zip",
             StoredZip({{"fake.zip", "just text, no archive"}, {"inner.zip", kInner}}));
  const Recorder r = Search(1, "*.txt");
  EXPECT_EQ(r.rows,
            Rows({"outer.zip | inner.zip\\\\b.txt", "outer.zip | inner.zip\\\\docs\\a.txt"}));
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(counters_.innerArchivesScanned, 1U);
}

TEST_F(Nested, ThreeLevelsWithDepthTwoLeaveTheThirdUnread) {
  const std::string third = StoredZip({{"three.txt", "3"}});
  const std::string second = StoredZip({{"two.txt", "2"}, {"l3.zip", third}});
  const std::string first = StoredZip({{"one.txt", "1"}, {"l2.zip", second}});
  dir_.Write("outer.zip", StoredZip({{"l1.zip", first}}));
  EXPECT_EQ(Search(2).rows,
            Rows({"outer.zip | l1.zip\\\\l2.zip\\\\two.txt", "outer.zip | l1.zip\\\\one.txt"}));
  EXPECT_EQ(counters_.innerArchivesScanned, 2U);
  EXPECT_EQ(Search(3).rows,
            Rows({"outer.zip | l1.zip\\\\l2.zip\\\\l3.zip\\\\three.txt",
                  "outer.zip | l1.zip\\\\l2.zip\\\\two.txt", "outer.zip | l1.zip\\\\one.txt"}));
}

TEST_F(Nested, StatusNamesTheChainOfTheArchiveBeingScanned) {
  dir_.Write("outer.zip", StoredZip({{"l1.zip", StoredZip({{"l2.zip", kInner}})}}));
  const Recorder r = Search(2);
  const std::string outer = dir_.Path() + "/outer.zip";
  EXPECT_NE(std::find(r.statuses.begin(), r.statuses.end(),
                      ScanningStatus(outer + "\\\\l1.zip\\\\l2.zip")),
            r.statuses.end());
}

TEST_F(Nested, AbortInsideAnInnerArchiveStopsTheRun) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 50; ++i) many.push_back({"f" + std::to_string(i) + ".txt", "x"});
  dir_.Write("a.zip", StoredZip({{"inner.zip", StoredZip(many)}, {"second.zip", StoredZip(many)}}));
  dir_.Write("b.zip", StoredZip({{"z.txt", "z"}}));
  SearchSettings settings;
  settings.startFolder = dir_.Path();
  settings.namePattern = "*.txt";
  settings.archivePatterns = {"*.zip"};
  settings.nestedDepth = 1;
  Recorder r;
  r.abortAfterRows = 3;
  SearchFolder(settings, r, counters_);
  EXPECT_EQ(r.rows.size(), 3U);
}

// An archive that is damaged and whose inner archives then can't be unpacked is named with both
// reasons, but it is one archive that failed: it was counted failed twice, more often than
// archives were scanned.
TEST_F(Nested, ADamagedArchiveWhoseInnerArchivesCantBeUnpackedIsOneFailure) {
  ZipEntry packed = StoredEntry("in.zip", kInner);
  packed.method = 8;  // said to be deflated, so it has to be unpacked
  std::string damaged = BuildZip({packed, StoredEntry("a.txt", "a")});
  // The end record says the directory starts on another disk.
  damaged[damaged.size() - 16] = 1;
  for (const std::string outer : {"damaged.zip", "holder.zip"}) {
    SCOPED_TRACE(outer);
    dir_.Write(outer, outer == "damaged.zip" ? damaged : StoredZip({{"inner.zip", damaged}}));
    const Recorder r = Search(2);
    ASSERT_EQ(r.failures.size(), 2U) << testing::PrintToString(r.failures);
    EXPECT_EQ(counters_.archivesFailed, 1U);
    EXPECT_EQ(counters_.innerArchivesFailed, outer == "damaged.zip" ? 0U : 1U);
    EXPECT_LE(counters_.innerArchivesFailed, counters_.innerArchivesScanned);
    std::remove((dir_.Path() + "/" + outer).c_str());
  }
}

TEST_F(Nested, DamagedInnerArchiveIsReportedWithItsChainAndTheRunGoesOn) {
  dir_.Write("outer.zip", StoredZip({{"bad.zip", "PK\x03\x04 truncated"}, {"inner.zip", kInner}}));
  const Recorder r = Search(1, "a.txt");
  EXPECT_EQ(r.rows, Rows({"outer.zip | inner.zip\\\\docs\\a.txt"}));
  EXPECT_EQ(r.failures, Rows({"outer.zip\\\\bad.zip: damaged"}));
  EXPECT_EQ(counters_.archivesFailed, 1U);
  EXPECT_EQ(counters_.innerArchivesFailed, 1U);
}

// Real tools make the holders that compress (zip is told to deflate even names ending in .zip,
// which it stores by default): the inner archive is then unpacked through libarchive. Each row: the
// tool, how the holder is made from inner.zip (or inner.cab) in the test folder, the holder's name,
// and what is found inside it.
struct ToolCase {
  const char* name;
  const char* tool;
  const char* commandLine;
  const char* holder;
  const char* innerName;
  std::vector<std::string> rows;
};

void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

class NestedTools : public Nested, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(NestedTools, InnerArchiveInACompressingHolderIsUnpackedAndSearched) {
  const ToolCase& c = GetParam();
  dir_.Write("src/inner.zip", kInner);
  if (std::string_view(c.innerName) == "inner.cab") {
    dir_.Write("src/cab/docs/a.txt", "a");
    if (!HaveTool("gcab")) GTEST_SKIP() << "gcab is not installed";
    ASSERT_TRUE(Make("gcab", "cd src/cab && gcab -c ../inner.cab docs/a.txt"));
  }
  const std::string tool = std::string_view(c.tool) == "7-Zip" ? FirstTool({"7zz", "7z"}) : c.tool;
  if (tool.empty() || !HaveTool(tool)) GTEST_SKIP() << c.tool << " is not installed";
  std::string command = c.commandLine;
  if (const auto at = command.find("7-Zip"); at != std::string::npos) command.replace(at, 5, tool);
  ASSERT_TRUE(Make(tool.c_str(), "cd src && " + command)) << command;
  RunCommand("cd '" + dir_.Path() + "' && mkdir -p tree && mv src/" + c.holder +
             " tree/ && rm -r src");
  const Recorder r = Search(1, "a.txt", false, {"*.zip", "*.7z", "*.tar.gz", "*.cab"});
  EXPECT_EQ(r.rows, c.rows);
  EXPECT_TRUE(r.failures.empty()) << r.failures[0];
}

INSTANTIATE_TEST_SUITE_P(
    Holders, NestedTools,
    ::testing::Values(ToolCase{"DeflatedZipInZip",
                               "zip",
                               "zip -q -n .none outer.zip inner.zip",
                               "outer.zip",
                               "inner.zip",
                               {"tree/outer.zip | inner.zip\\\\docs\\a.txt"}},
                      ToolCase{"CabInZip",
                               "zip",
                               "zip -q -n .none outer.zip inner.cab",
                               "outer.zip",
                               "inner.cab",
                               {"tree/outer.zip | inner.cab\\\\docs\\a.txt"}},
                      ToolCase{"ZipIn7z",
                               "7-Zip",
                               "7-Zip a -bd outer.7z inner.zip",
                               "outer.7z",
                               "inner.zip",
                               {"tree/outer.7z | inner.zip\\\\docs\\a.txt"}},
                      ToolCase{"ZipInTarGz",
                               "tar",
                               "tar czf outer.tar.gz inner.zip",
                               "outer.tar.gz",
                               "inner.zip",
                               {"tree/outer.tar.gz | inner.zip\\\\docs\\a.txt"}}),
    [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.name); });

// 64 MiB of zeros named like an archive, deflated to a few dozen KiB: far past what the holder
// may unpack to, so it is reported and not unpacked, and the next inner archive is still read.
TEST_F(Nested, DeflateBombIsReportedAndTheRunGoesOn) {
  dir_.Write("src/inner.zip", kInner);
  if (!Make("zip",
            "cd src && truncate -s 64M bomb.zip && zip -q -n .none outer.zip bomb.zip inner.zip")) {
    GTEST_SKIP() << "zip is not installed";
  }
  RunCommand("cd '" + dir_.Path() + "' && mv src/outer.zip . && rm -r src");
  const Recorder r = Search(1, "a.txt");
  EXPECT_EQ(r.rows, Rows({"outer.zip | inner.zip\\\\docs\\a.txt"}));
  EXPECT_EQ(r.failures, Rows({std::string("outer.zip\\\\bomb.zip: ") + kUnpackBomb}));
}

long PeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A real inner archive of 40 MiB that deflates by a quarter only (Base64 text): past the in-memory
// size, so it is unpacked into a temporary file and memory stays small; past a lower limit, it is
// reported and not read. Measured in a child, whose peak memory is its own.
TEST_F(Nested, LargeInnerArchiveKeepsMemoryBoundedAndOnePastTheLimitIsReported) {
  if (!Make("zip",
            "mkdir src && cd src && head -c 30M /dev/urandom | base64 > noise.txt && "
            "zip -q0 big.zip noise.txt && printf a > a.txt && zip -q big.zip a.txt && "
            "zip -q -n .none ../outer.zip big.zip && cd .. && rm -r src")) {
    GTEST_SKIP() << "zip is not installed";
  }
  const int grownMiB = RunInChild([&] {
    const long before = PeakResidentKiB();
    const Recorder r = Search(1, "a.txt");
    if (r.rows != Rows({"outer.zip | big.zip\\\\a.txt"}) || !r.failures.empty()) return 255;
    return static_cast<int>(std::clamp<long>((PeakResidentKiB() - before) / 1024, 0, 200));
  });
  EXPECT_LT(grownMiB, 24) << "255: the hit was not found";

  const Recorder r = Search(1, "a.txt", false, {"*.zip"}, std::uint64_t{16} << 20);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.failures, Rows({std::string("outer.zip\\\\big.zip: ") + kUnpackTooLarge}));
  EXPECT_EQ(counters_.archivesFailed, 1U);
}

TEST(ArchiveFileWindow, ReadsOnlyInsideItsRange) {
  const TempDir dir;
  const std::string path = dir.Write("f.bin", "0123456789");
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  const ArchiveFile window = ArchiveFile::Window(file, 2, 5);
  ASSERT_TRUE(window.IsOpen());
  EXPECT_EQ(window.Size(), 5U);
  char out[5] = {};
  ASSERT_TRUE(window.ReadAt(0, out, 5));
  EXPECT_EQ(std::string_view(out, 5), "23456");
  EXPECT_FALSE(window.ReadAt(1, out, 5));  // would pass the window's end, though not the file's
  const ArchiveFile inner = ArchiveFile::Window(window, 1, 3);
  ASSERT_TRUE(inner.ReadAt(0, out, 3));
  EXPECT_EQ(std::string_view(out, 3), "345");
  EXPECT_FALSE(ArchiveFile::Window(file, 8, 3).IsOpen());
  const ArchiveFile memory = ArchiveFile::InMemory(std::make_shared<const std::string>("abc"));
  EXPECT_FALSE(memory.ReadAt(2, out, 2));
  ASSERT_TRUE(ArchiveFile::Window(memory, 1, 2).ReadAt(0, out, 2));
  EXPECT_EQ(std::string_view(out, 2), "bc");
}

// A file described without being opened carries what opening it tells, through moves, and
// reads nothing.
TEST(ArchiveFileDescribed, HasTheOpenedFilesIdentityAndReadsNothing) {
  const TempDir dir;
  dir.Write("f.bin", "0123456789");
  const ArchiveFile opened = ArchiveFile::Open(dir.Path() + "/f.bin", nullptr);
  ArchiveFile described = ArchiveFile::DescribedAt(AT_FDCWD, (dir.Path() + "/f.bin").c_str());
  ArchiveFile moved(std::move(described));
  ArchiveFile assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(opened.IsKnown());
  EXPECT_TRUE(assigned.IsKnown());
  EXPECT_EQ(assigned.Size(), 10U);
  EXPECT_FALSE(assigned.IsOpen());
  EXPECT_EQ(assigned.Device(), opened.Device());
  EXPECT_EQ(assigned.Inode(), opened.Inode());
  EXPECT_EQ(assigned.ModifiedSeconds(), opened.ModifiedSeconds());
  EXPECT_EQ(assigned.ModifiedNanos(), opened.ModifiedNanos());
  EXPECT_EQ(assigned.ChangedNanos(), opened.ChangedNanos());
  char out[1] = {};
  EXPECT_FALSE(assigned.ReadAt(0, out, 1));
  // A folder, or nothing at all, is not described.
  EXPECT_FALSE(ArchiveFile::DescribedAt(AT_FDCWD, dir.Path().c_str()).IsKnown());
  EXPECT_FALSE(ArchiveFile::DescribedAt(AT_FDCWD, (dir.Path() + "/gone").c_str()).IsKnown());
}

}  // namespace
}  // namespace orvalen::test
