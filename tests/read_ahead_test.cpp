// Archives read on worker threads: the hooks get exactly the calls of a search that reads each
// archive in turn, in the same order, on the walking thread only; a stop ends the search at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "search/walk.h"
#include "tests/support/test_support.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

// Records every hook call as a line of text, and through Seen whether any call came from a thread
// other than the one that built the recorder.
class Recorder : public SearchHooks {
 public:
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    Seen();
    // A row line carries the archive path, the entry, the entry's size and the archive's
    // legacyCodePage, so two runs compare equal only if all of these match.
    events.push_back("row " + archive->path + " | " + std::string(entry) + " | " +
                     std::to_string(details.size) + " " + archive->legacyCodePage);
    // With abortAfterRows at 0 the count is never raised and no stop is asked for. Otherwise the
    // stop comes on the row that brings rows up to it: 5 stops on the fifth row, leaving rows at
    // 5.
    if (abortAfterRows > 0 && ++rows >= abortAfterRows) aborted = true;
  }
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    const std::string reason = Describe(failure);
    Seen();
    events.push_back("failed " + std::string(path) + ": " + std::string(reason));
  }
  void Pump() override { Seen(); }
  // Aborted is a hook call too, so polling it from another thread would set offThread.
  bool Aborted() const override {
    Seen();
    return aborted;
  }

  void Seen() const {
    if (std::this_thread::get_id() != walking) offThread = true;
  }

  std::vector<std::string> events;
  std::size_t abortAfterRows = 0;
  std::size_t rows = 0;
  bool aborted = false;
  mutable bool offThread = false;
  // Taken when the recorder is built, which Search does on the thread that then calls
  // SearchFolder.
  std::thread::id walking = std::this_thread::get_id();
};

class ReadAhead : public ::testing::Test {
 protected:
  // Forty files spread over f0 to f6 by i % 7, with their kind picked by i % 5: 0 is the hits zip,
  // 1 a zip holding it plus damaged bytes and d.txt, 2 damaged bytes, 3 a tar, and 4 plain text
  // under a .zip name. For example, i = 7 gives f0/7.zip with damaged bytes.
  void SetUp() override {
    const std::string hits = BuildZip({ZipEntry("a.txt"), ZipEntry("docs/b.TXT"), ZipEntry("c")});
    const std::string damaged = "PK\x03\x04 truncated";
    // in.zip and bad.zip are archives inside an archive, so they only add rows or failures when
    // nestedDepth lets the search open them.
    const std::string inner = BuildZip(
        {StoredEntry("in.zip", hits), StoredEntry("bad.zip", damaged), StoredEntry("d.txt", "d")});
    for (int i = 0; i < 40; ++i) {
      const std::string folder = "f" + std::to_string(i % 7) + "/";
      const std::string n = std::to_string(i);
      switch (i % 5) {
        case 0:
          dir_.Write(folder + n + ".zip", hits);
          break;
        case 1:
          dir_.Write(folder + n + ".zip", inner);
          break;
        case 2:
          dir_.Write(folder + n + ".zip", damaged);
          break;
        case 3:
          dir_.Write(folder + n + ".tar",
                     tar::Build({tar::File("t" + n + ".txt"), tar::File("\xB1\xA8.txt")}));
          break;
        default:
          dir_.Write(folder + n + ".zip", "not an archive");
      }
    }
  }

  // One search over the tree with the given reader thread count, depth and stop row. counters_ is
  // zeroed first and left holding this run's counts, and the whole search must end with no Failure
  // even though single archives fail.
  Recorder Search(unsigned threads, int nested = 0, std::size_t abortAfterRows = 0) {
    SearchSettings settings;
    settings.startFolder = dir_.Path();
    settings.namePattern = "*.txt";
    settings.archivePatterns = {"*.zip", "*.tar"};
    settings.nestedDepth = nested;
    settings.readerThreads = threads;
    Recorder recorder;
    recorder.abortAfterRows = abortAfterRows;
    counters_ = {};
    EXPECT_EQ(SearchFolder(settings, recorder, counters_), Failure());
    return recorder;
  }

  // All four counters in one text, so a mismatch shows every one of them.
  static std::string Counts(const SearchCounters& c) {
    return std::to_string(c.archivesScanned) + " " + std::to_string(c.archivesFailed) + " " +
           std::to_string(c.innerArchivesScanned) + " " + std::to_string(c.innerArchivesFailed);
  }

  TempDir dir_;
  SearchCounters counters_;
};

TEST_F(ReadAhead, HooksGetTheSameCallsInTheSameOrderOnTheWalkingThread) {
  for (const int nested : {0, 1}) {
    const Recorder inTurn = Search(1, nested);
    const std::string inTurnCounts = Counts(counters_);
    // The forty files must give at least one event each.
    ASSERT_GE(inTurn.events.size(), 40U);
    bool failures = false;
    for (const std::string& e : inTurn.events) failures = failures || e.starts_with("failed ");
    ASSERT_TRUE(failures) << "the tree should hold archives that can't be read";
    // Every reader thread count must reproduce the single-thread events and counters exactly, at
    // both depths, with each hook call on the walking thread.
    for (const unsigned threads : {2U, 3U, 8U}) {
      SCOPED_TRACE("nested " + std::to_string(nested) + ", threads " + std::to_string(threads));
      const Recorder ahead = Search(threads, nested);
      EXPECT_EQ(ahead.events, inTurn.events);
      EXPECT_EQ(Counts(counters_), inTurnCounts);
      EXPECT_FALSE(ahead.offThread);
    }
  }
}

TEST_F(ReadAhead, AStopEndsTheSearchAfterTheRowThatAskedForIt) {
  const Recorder inTurn = Search(1);
  for (const std::size_t stopAt : {std::size_t{1}, std::size_t{5}, std::size_t{17}}) {
    // This single-thread stopped run is kept only for its counters.
    Search(1, 0, stopAt);
    const std::string stoppedInTurn = Counts(counters_);
    const Recorder ahead = Search(4, 0, stopAt);
    // rows is only counted when a stop row is set, so this shows the stop came on exactly that
    // row.
    ASSERT_EQ(ahead.rows, stopAt);
    // Only the archives it reported are counted, not those read ahead of the stop.
    EXPECT_EQ(Counts(counters_), stoppedInTurn);
    // Nothing reached the hooks after the row that stopped it, and what came before is in order.
    ASSERT_LE(ahead.events.size(), inTurn.events.size());
    // The read-ahead events must equal the start of the full single-thread list, of their own
    // length.
    const std::vector<std::string> before(
        inTurn.events.begin(), inTurn.events.begin() + static_cast<long>(ahead.events.size()));
    EXPECT_EQ(ahead.events, before);
    EXPECT_TRUE(ahead.events.back().starts_with("row ")) << ahead.events.back();
  }
}

// An archive that can't be opened is reported in its place among archives still being read.
TEST_F(ReadAhead, ArchivesThatCannotBeOpenedAreReportedInTheirPlace) {
  ::chmod(dir_.Path().c_str(), 0755);
  // The root and its folders are made traversable, so only the three files locked below fail for
  // the unprivileged child.
  for (const char* folder : {"f0", "f1", "f2", "f3", "f4", "f5", "f6"}) {
    ::chmod((dir_.Path() + "/" + folder).c_str(), 0755);
  }
  // f0/7.zip holds damaged bytes (7 % 5 = 2), while f3/10.zip and f6/20.zip hold hits (10 % 5 = 20
  // % 5 = 0), so locking them replaces both a failure and rows.
  for (const char* locked : {"f0/7.zip", "f3/10.zip", "f6/20.zip"}) {
    ::chmod((dir_.Path() + "/" + locked).c_str(), 0);
  }
  // Root opens everything: search as an unprivileged user in a child process instead.
  const int status = RunUnprivileged([&] {
    const Recorder inTurn = Search(1);
    int denied = 0;
    for (const std::string& e : inTurn.events) denied += e.ends_with("Permission denied");
    // The child's exit code carries the outcome back, with 10 and 11 as spelled out in the check
    // below.
    if (denied != 3) return 10;
    const Recorder ahead = Search(3);
    return ahead.events == inTurn.events ? 0 : 11;
  });
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: the locked archives were not all reported, 11: another order";
}

}  // namespace
}  // namespace orvalen::test
