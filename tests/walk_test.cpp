#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "search/walk.h"
#include "tests/support/test_support.h"
#include "tests/support/zip_builder.h"

namespace orvalen::test {
namespace {

namespace fs = std::filesystem;

class Recorder : public SearchHooks {
 public:
  void Status(std::string_view text) override { statuses.emplace_back(text); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry) override {
    rows.push_back(archive->path + " | " + std::string(entry));
    records.push_back(archive);
    if (abortAfterRows > 0 && rows.size() >= abortAfterRows) aborted = true;
  }
  void ArchiveFailed(std::string_view path, std::string_view reason) override {
    failures.push_back(std::string(path) + ": " + std::string(reason));
  }
  bool Aborted() const override { return aborted; }

  std::vector<std::string> Sorted() const {
    std::vector<std::string> out = rows;
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> statuses, rows, failures;
  std::vector<std::shared_ptr<const ArchiveRecord>> records;
  std::size_t abortAfterRows = 0;
  bool aborted = false;
};

class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string hit = BuildZip({ZipEntry("x.txt")});
    root_ = dir_.Path();
    ::chmod(root_.c_str(), 0755);  // so an unprivileged child can walk it
    dir_.Write("a.zip", hit);
    dir_.Write("B.ZIP", hit);
    dir_.Write("x.zip.zip", hit);
    dir_.Write("a.zipx", hit);
    dir_.Write("a.zip.bak", hit);
    dir_.Write(".hidden.zip", hit);
    dir_.Write(".git/inner.zip", hit);
    dir_.Write("data.zip/inner.zip", hit);
    dir_.Write("notzip.zip", "not an archive at all");
    dir_.Write("one-byte.zip", "P");
    dir_.Write("sub/deeper/deep.zip", hit);
  }

  Recorder Search(bool recurse = true, std::vector<std::string> kinds = {"*.zip"}) {
    SearchSettings settings;
    settings.startFolder = root_;
    settings.namePattern = "*.TXT";
    settings.archivePatterns = std::move(kinds);
    settings.includeSubfolders = recurse;
    Recorder recorder;
    counters_ = {};
    SearchFolder(settings, recorder, counters_);
    return recorder;
  }

  std::string R(const std::string& relative) const { return root_ + "/" + relative + " | x.txt"; }

  TempDir dir_;
  std::string root_;
  SearchCounters counters_;
};

TEST_F(Walk, ExaminesArchivesByExtensionAndSkipsDotNames) {
  const Recorder r = Search();
  EXPECT_EQ(r.Sorted(), std::vector<std::string>({R("B.ZIP"), R("a.zip"), R("data.zip/inner.zip"),
                                                  R("sub/deeper/deep.zip"), R("x.zip.zip")}));
  // notzip.zip and one-byte.zip are examined too: they count, but give no rows.
  EXPECT_EQ(counters_.archivesScanned, 7U);
  EXPECT_EQ(counters_.archivesFailed, 0U);
  EXPECT_TRUE(r.failures.empty());
}

TEST_F(Walk, StatusTextsNameFoldersAndArchives) {
  const Recorder r = Search();
  const std::set<std::string> statuses(r.statuses.begin(), r.statuses.end());
  EXPECT_TRUE(statuses.count("正在搜索  " + root_ + "/sub"));
  EXPECT_TRUE(statuses.count("正在搜索  " + root_ + "/sub/deeper"));
  EXPECT_TRUE(statuses.count("正在搜索  " + root_ + "/data.zip"));
  EXPECT_TRUE(statuses.count("正在扫描  " + root_ + "/sub/deeper/deep.zip"));
  EXPECT_FALSE(statuses.count("正在搜索  " + root_ + "/.git"));
}

TEST_F(Walk, WithoutSubfoldersStillReportsThemButDoesNotEnter) {
  const Recorder r = Search(false);
  EXPECT_EQ(r.Sorted(), std::vector<std::string>({R("B.ZIP"), R("a.zip"), R("x.zip.zip")}));
  EXPECT_NE(std::find(r.statuses.begin(), r.statuses.end(), "正在搜索  " + root_ + "/sub"),
            r.statuses.end());
  EXPECT_EQ(std::find(r.statuses.begin(), r.statuses.end(), "正在搜索  " + root_ + "/sub/deeper"),
            r.statuses.end());
}

TEST_F(Walk, RowsCarryTheArchiveFilesTimeAndSize) {
  const Recorder r = Search(false);
  ASSERT_FALSE(r.records.empty());
  for (const auto& record : r.records) {
    struct stat st {};
    ASSERT_EQ(::stat(record->path.c_str(), &st), 0);
    EXPECT_EQ(record->size, static_cast<std::uint64_t>(st.st_size));
    EXPECT_EQ(record->modified, st.st_mtim.tv_sec);
  }
}

TEST_F(Walk, LinkLoopsAreNotFollowedAndLinkedFilesAre) {
  fs::create_directory_symlink(root_, root_ + "/sub/deeper/loop");
  fs::create_directory_symlink(root_ + "/sub", root_ + "/sub/deeper/up");
  fs::create_symlink(root_ + "/a.zip", root_ + "/linked.zip");
  fs::create_symlink(root_ + "/missing.zip", root_ + "/dangling.zip");
  const Recorder r = Search();
  EXPECT_EQ(r.Sorted(),
            std::vector<std::string>({R("B.ZIP"), R("a.zip"), R("data.zip/inner.zip"),
                                      R("linked.zip"), R("sub/deeper/deep.zip"), R("x.zip.zip")}));
}

TEST_F(Walk, FifoNamedLikeAnArchiveIsNeverOpened) {
  ASSERT_EQ(::mkfifo((root_ + "/pipe.zip").c_str(), 0600), 0);
  const Recorder r = Search(false);  // would block forever if the FIFO were opened for reading
  EXPECT_EQ(r.rows.size(), 3U);
  EXPECT_EQ(counters_.archivesScanned, 5U);
}

TEST_F(Walk, UnreadableFolderIsSkippedAndUnreadableArchiveRecorded) {
  dir_.Write("locked/in.zip", BuildZip({ZipEntry("x.txt")}));
  const std::string locked = dir_.Write("locked.zip", BuildZip({ZipEntry("x.txt")}));
  ::chmod((root_ + "/locked").c_str(), 0);
  ::chmod(locked.c_str(), 0);
  // Root reads everything: search as an unprivileged user in a child process instead.
  const int status = RunUnprivileged([&] {
    const Recorder r = Search();
    if (r.rows.size() != 5) return 10;
    if (r.failures != std::vector<std::string>{locked + ": Permission denied"}) return 11;
    if (counters_.archivesFailed != 1 || counters_.archivesScanned != 8) return 12;
    return 0;
  });
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: rows, 11: failures, 12: counts";
}

TEST_F(Walk, AbortStopsAfterTheCurrentRow) {
  Recorder r;
  r.abortAfterRows = 1;
  SearchSettings settings;
  settings.startFolder = root_;
  settings.namePattern = "*";
  settings.archivePatterns = {"*.zip"};
  SearchFolder(settings, r, counters_);
  ASSERT_EQ(r.rows.size(), 1U);
  // Nothing was examined after the archive whose row raised the flag.
  EXPECT_EQ(r.statuses.back(), "正在扫描  " + r.records[0]->path);
}

TEST_F(Walk, SeveralKindsInOneWalkAndMissingStartFolder) {
  dir_.Write("c.cab", "MSCF");
  Search(false, {"*.zip", "*.cab"});
  EXPECT_EQ(counters_.archivesScanned, 6U);
  root_ += "/no-such-folder";
  const Recorder r = Search();
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(counters_.archivesScanned, 0U);
}

}  // namespace
}  // namespace orvalen::test
