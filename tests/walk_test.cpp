/*
 * Checks the folder walk against real file-system cases: which names count as archives, status
 * texts, non-recursive mode, and symbolic and hard links and link loops. It also covers trees
 * deeper than PATH_MAX under a descriptor limit, FIFOs, sockets and devices, and files that change
 * between listing and reading. Other tests cover odd byte names, permission errors and abort.
 * Recorder collects every status, row, failure and archive record, and can raise the abort flag
 * after a set number of rows. DescriptorCounter and Changer extend it by acting inside Status and
 * Pump. The Walk fixture writes a mixed tree in SetUp, and Search runs a walk with "*.TXT" against
 * entries named "x.txt".
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "readers/readers.h"
#include "search/walk.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

namespace fs = std::filesystem;

// Records everything the walk reports, so tests can check both results and the order of events.
class Recorder : public SearchHooks {
 public:
  void Status(const StatusEvent& event) override { statuses.push_back(Describe(event)); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails&) override {
    rows.push_back(archive->path + " | " + std::string(entry));
    records.push_back(archive);
    // Aborted() reads this flag, so the walk sees the request only after the row that raised it.
    if (abortAfterRows > 0 && rows.size() >= abortAfterRows) aborted = true;
  }
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    const std::string reason = Describe(failure);
    failures.push_back(std::string(path) + ": " + std::string(reason));
  }
  bool Aborted() const override { return aborted; }

  // A sorted copy, since rows arrive in listing order.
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
    // Among these, x.zip.zip ends in .zip and matches, a.zipx and a.zip.bak do not, and the dot
    // names are expected to be skipped. data.zip is a folder, and notzip.zip and one-byte.zip are
    // examined but give no rows.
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

  // Runs one walk over root_, resetting counters_ first; tests read both the returned recorder and
  // counters_.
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

  // The row text for a one-entry archive at the given relative path.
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
  // Content that is not an archive counts as scanned but not as failed.
  EXPECT_EQ(counters_.archivesFailed, 0U);
  EXPECT_TRUE(r.failures.empty());
}

TEST_F(Walk, StatusTextsNameFoldersAndArchives) {
  const Recorder r = Search();
  const std::set<std::string> statuses(r.statuses.begin(), r.statuses.end());
  // Folder statuses start with "searching" and two spaces, and archive statuses with "scanning".
  EXPECT_TRUE(statuses.count("searching  " + root_ + "/sub"));
  EXPECT_TRUE(statuses.count("searching  " + root_ + "/sub/deeper"));
  EXPECT_TRUE(statuses.count("searching  " + root_ + "/data.zip"));
  EXPECT_TRUE(statuses.count("scanning  " + root_ + "/sub/deeper/deep.zip"));
  // The dot folder gets no status, so it is never entered.
  EXPECT_FALSE(statuses.count("searching  " + root_ + "/.git"));
}

TEST_F(Walk, WithoutSubfoldersStillReportsThemButDoesNotEnter) {
  const Recorder r = Search(false);
  EXPECT_EQ(r.Sorted(), std::vector<std::string>({R("B.ZIP"), R("a.zip"), R("x.zip.zip")}));
  // Without recursion, a subfolder is still reported, but nothing below it is reached.
  EXPECT_NE(std::find(r.statuses.begin(), r.statuses.end(), "searching  " + root_ + "/sub"),
            r.statuses.end());
  EXPECT_EQ(std::find(r.statuses.begin(), r.statuses.end(), "searching  " + root_ + "/sub/deeper"),
            r.statuses.end());
}

TEST_F(Walk, RowsCarryTheArchiveFilesTimeAndSize) {
  const Recorder r = Search(false);
  ASSERT_FALSE(r.records.empty());
  for (const auto& record : r.records) {
    struct stat st {};
    ASSERT_EQ(::stat(record->path.c_str(), &st), 0);
    EXPECT_EQ(record->size, static_cast<std::uint64_t>(st.st_size));
    // Each record carries the archive's size and modification time in whole seconds, as stat gives
    // them.
    EXPECT_EQ(record->modified, st.st_mtim.tv_sec);
  }
}

// Counts this process's open descriptors whenever the walk reports progress.
class DescriptorCounter : public Recorder {
 public:
  // Counts entries in /proc/self/fd at every status and keeps the largest count seen.
  void Status(const StatusEvent& event) override {
    Recorder::Status(event);
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) {
      most = SIZE_MAX;  // none left even for this
      return;
    }
    std::size_t open = 0;
    while (::readdir(fds) != nullptr) ++open;
    ::closedir(fds);
    most = std::max(most, open - 2);  // without "." and ".."
  }
  std::size_t most = 0;
};

// The real file behind a row's archive path.
std::pair<dev_t, ino_t> RealFile(const std::string& row) {
  struct stat st {};
  // A row is "archive path | entry", so the part before " | " is stat'ed; a failed stat gives {0,
  // 0}.
  if (::stat(row.substr(0, row.find(" | ")).c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

// A link to a.zip and a hard link to B.ZIP name files already seen, and dangling.zip names
// nothing. So the expected scan count stays at 7, the same as without the links.
TEST_F(Walk, LinkLoopsAreNotFollowedAndLinkedArchivesAreExaminedOnce) {
  fs::create_directory_symlink(root_, root_ + "/sub/deeper/loop");
  fs::create_directory_symlink(root_ + "/sub", root_ + "/sub/deeper/up");
  fs::create_symlink(root_ + "/a.zip", root_ + "/linked.zip");
  fs::create_hard_link(root_ + "/B.ZIP", root_ + "/hard.zip");
  fs::create_symlink(root_ + "/missing.zip", root_ + "/dangling.zip");
  const Recorder r = Search();
  // a.zip or its link, and B.ZIP or its hard link: whichever the listing gives first.
  std::vector<std::string> rows = r.Sorted();
  for (std::string& row : rows) {
    if (row == R("linked.zip")) row = R("a.zip");
    if (row == R("hard.zip")) row = R("B.ZIP");
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, std::vector<std::string>({R("B.ZIP"), R("a.zip"), R("data.zip/inner.zip"),
                                            R("sub/deeper/deep.zip"), R("x.zip.zip")}));
  EXPECT_EQ(counters_.archivesScanned, 7U);
}

// Each level holds an archive and two links to the next level: every path through the links
// is a different path, but there are only kLevels folders and archives.
TEST_F(Walk, LinkFanIsWalkedOncePerFolderNotOncePerPath) {
  // With two links to each next level, distinct paths double per level, 2^23 to the last one,
  // while real folders number only 24.
  constexpr int kLevels = 24;
  const std::string zip = BuildZip({ZipEntry("x.txt")});
  for (int i = 0; i < kLevels; ++i) {
    const std::string level = "fan/f" + std::to_string(i);
    dir_.Write(level + "/z.zip", zip);
    if (i + 1 < kLevels) {
      for (const char* link : {"/l1", "/l2"}) {
        fs::create_directory_symlink("../f" + std::to_string(i + 1), root_ + "/" + level + link);
      }
    }
  }
  root_ += "/fan/f0";
  Recorder r;
  r.abortAfterRows = 4 * kLevels;  // a walk of every path would go on for 2^24 rows
  SearchSettings settings;
  settings.startFolder = root_;
  settings.namePattern = "*";
  settings.archivePatterns = {"*.zip"};
  SearchFolder(settings, r, counters_);
  ASSERT_EQ(r.rows.size(), static_cast<std::size_t>(kLevels));
  std::set<std::pair<dev_t, ino_t>> archives;
  for (const std::string& row : r.rows) archives.insert(RealFile(row));
  EXPECT_EQ(archives.size(), static_cast<std::size_t>(kLevels));
  // Both links of every level but the last are met; one of them leads somewhere new.
  std::size_t met = 0;
  for (const std::string& status : r.statuses) met += status.starts_with("searching  ");
  // Every level but the last reports both its links, 2 × 23 = 46 statuses.
  EXPECT_EQ(met, static_cast<std::size_t>(2 * (kLevels - 1)));
  // Pins the opens at 2 × 24 − 1 = 47 for 24 levels.
  EXPECT_EQ(counters_.folderOpens, static_cast<std::uint64_t>(2 * kLevels - 1));
}

// A chain whose every level is entered through a link: ".." of a level leads to the folder that
// holds the chain, not to the level before, so the walk climbs back by reopening levels by name.
TEST_F(Walk, DeepChainEnteredThroughLinksIsClimbedBackCheaply) {
  // 4000 levels with an archive every 100th level, so 40 rows are expected.
  constexpr int kLevels = 4000;
  const std::string chain = dir_.MakeFolder("chain");
  const std::string zip = BuildZip({ZipEntry("x.txt")});
  for (int i = 0; i < kLevels; ++i) {
    const std::string level = "chain/f" + std::to_string(i);
    dir_.MakeFolder(level);
    if (i % 100 == 0) dir_.Write(level + "/z.zip", zip);
    if (i + 1 < kLevels) {
      fs::create_directory_symlink("../f" + std::to_string(i + 1), root_ + "/" + level + "/next");
    }
  }
  constexpr rlim_t kDescriptorLimit = 100;
  // Run in a child so the lowered descriptor limit does not reach the test process; the return
  // codes are spelled out in the message below.
  const int status = RunInChild([&] {
    const rlimit limit{kDescriptorLimit, kDescriptorLimit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
    SearchSettings settings;
    settings.startFolder = chain + "/f0";
    settings.namePattern = "*";
    settings.archivePatterns = {"*.zip"};
    DescriptorCounter r;
    SearchCounters counters;
    SearchFolder(settings, r, counters);
    // Every archive of the chain, so every level's listing was finished after its link.
    if (r.rows.size() != kLevels / 100) return 10;
    if (r.most >= kDescriptorLimit) return 11;
    // Reopening each level from the start folder would take kLevels^2 / 2 opens.
    if (counters.folderOpens > 16 * static_cast<std::uint64_t>(kLevels)) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0) << "9: limit, 10: rows, 11: descriptors, 12: opens";
}

TEST_F(Walk, FifosSocketsAndDevicesNamedLikeArchivesAreNeverOpened) {
  ASSERT_EQ(::mkfifo((root_ + "/pipe.zip").c_str(), 0600), 0);
  fs::create_symlink(root_ + "/pipe.zip", root_ + "/pipe-link.zip");
  fs::create_symlink("/dev/zero", root_ + "/zero.zip");  // endless, if it were read
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = root_ + "/sock.zip";
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A device node of its own needs privilege; the link to /dev/zero stands for one otherwise.
  ::mknod((root_ + "/null.zip").c_str(), S_IFCHR | 0600, makedev(1, 3));
  const Recorder r = Search(false);  // would block forever if the FIFO were opened for reading
  ::close(sock);
  // Only a.zip, B.ZIP and x.zip.zip give rows. The scan count adds notzip.zip and one-byte.zip, so
  // the FIFO, socket, device and the links to them are not counted.
  EXPECT_EQ(r.rows.size(), 3U);
  EXPECT_EQ(counters_.archivesScanned, 5U);
  EXPECT_TRUE(r.failures.empty()) << r.failures[0];
}

// Opening, listing and kind detection all refuse a FIFO by its file type, with kNotRegularFile,
// rather than waiting for a writer.
TEST(ArchiveFileOpen, FifoIsRefusedWithoutWaitingForAWriter) {
  const TempDir dir;
  const std::string path = dir.Path() + "/pipe.zip";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  Failure error;
  EXPECT_FALSE(ArchiveFile::Open(path, &error).IsOpen());
  EXPECT_EQ(error, Failure(FailureKind::kNotRegularFile));
  QuietHooks hooks;
  EXPECT_EQ(ListArchiveMatches("*", path, false, hooks).failure,
            Failure(FailureKind::kNotRegularFile));
  EXPECT_EQ(DetectArchiveKind(path), ArchiveKind::kNone);
}

// Changes one archive when the walk is about to open it, or when its reader first polls.
class Changer : public Recorder {
 public:
  // reading_ is true only from the status naming the target until the next status, so beforeOpen
  // runs just before that archive is opened.
  void Status(const StatusEvent& event) override {
    Recorder::Status(event);
    reading_ = Describe(event) == "scanning  " + target;
    if (reading_ && beforeOpen) beforeOpen();
  }
  // whileReading runs once, on the first poll while the target is read, then is cleared.
  void Pump() override {
    if (reading_ && whileReading) {
      whileReading();
      whileReading = nullptr;
    }
  }

  std::string target;
  std::function<void()> beforeOpen;
  std::function<void()> whileReading;

 private:
  bool reading_ = false;
};

TEST_F(Walk, FilesThatChangeBetweenListingAndReadingAreReadAsTheyAre) {
  // Entries far apart, so the reader reads its headers one by one from the file.
  rar::Rar4Builder builder;
  builder.Main();
  MatchList all;
  for (int i = 0; i < 8; ++i) {
    builder.File(rar::File4("e" + std::to_string(i) + ".txt", std::string(20000, 'x')));
    all.push_back("e" + std::to_string(i) + ".txt");
  }
  const std::string bytes = builder.End().Str();
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  // The entries listed from the first half of the bytes. The asserts make them neither none nor
  // all, so the shrink case can be told apart.
  const MatchList firstHalf = ListWith(ListRarMatches, dir_.Write("half.bin", cut), "*", false);
  ASSERT_FALSE(firstHalf.empty());
  ASSERT_LT(firstHalf.size(), all.size());
  const std::string path = root_ + "/changing.rar";

  enum class Expect { kNone, kFirstHalf, kAll };
  const struct {
    const char* name;
    std::function<void()> beforeOpen;
    std::function<void()> whileReading;
    Expect expect;
  } cases[] = {
      {"vanishes before it is opened", [&] { fs::remove(path); }, nullptr, Expect::kNone},
      {"becomes a FIFO before it is opened",
       [&] {
         fs::remove(path);
         ::mkfifo(path.c_str(), 0600);
       },
       nullptr, Expect::kNone},
      {"becomes a folder before it is opened",
       [&] {
         fs::remove(path);
         fs::create_directory(path);
       },
       nullptr, Expect::kNone},
      {"is emptied before it is opened", [&] { fs::resize_file(path, 0); }, nullptr, Expect::kNone},
      {"shrinks while it is read", nullptr, [&] { fs::resize_file(path, cut.size()); },
       Expect::kFirstHalf},
      {"grows while it is read", nullptr, [&] { fs::resize_file(path, 4 * bytes.size()); },
       Expect::kAll},
      {"is deleted while it is read", nullptr, [&] { fs::remove(path); }, Expect::kAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all because an earlier case may have left a folder or FIFO at this path.
    fs::remove_all(path);
    dir_.Write("changing.rar", bytes);
    Changer changer;
    changer.target = path;
    changer.beforeOpen = c.beforeOpen;
    changer.whileReading = c.whileReading;
    SearchSettings settings;
    settings.startFolder = root_;
    settings.namePattern = "*";
    settings.archivePatterns = {"*.rar"};
    settings.includeSubfolders = false;
    counters_ = {};
    SearchFolder(settings, changer, counters_);
    MatchList listed;
    // Keeps only the entry name, dropping the archive path and the three characters of " | ".
    for (const std::string& row : changer.rows) listed.push_back(row.substr(row.find(" | ") + 3));
    EXPECT_EQ(listed, c.expect == Expect::kNone        ? MatchList{}
                      : c.expect == Expect::kFirstHalf ? firstHalf
                                                       : all);
    // In no case is a changed file reported as a failure.
    EXPECT_TRUE(changer.failures.empty());
    EXPECT_EQ(counters_.archivesFailed, 0U);
  }
}

// The names hold an invalid byte, control characters, an escape sequence, a newline and a lone
// lead byte. The row must carry them unchanged.
TEST_F(Walk, NamesThatAreNotUtf8OrHoldControlCharactersAreWalkedAsBytes) {
  const std::string folder = "bad\xFF\x01name";
  const std::string archive = "e\x1b[2J\n\xC3.zip";
  dir_.Write("odd/" + folder + "/" + archive, BuildZip({ZipEntry("x.txt")}));
  root_ += "/odd";
  const Recorder r = Search();
  EXPECT_EQ(r.rows, std::vector<std::string>({root_ + "/" + folder + "/" + archive + " | x.txt"}));
}

// locked (mode 0) and enter-only (0111) cannot be listed, so their archives are never seen.
// list-only (0444) lists in.zip but cannot open it, and locked.zip cannot be read. That gives the
// five fixture rows, 7 + 2 = 9 scanned and 2 failed.
TEST_F(Walk, UnreadableFoldersAreSkippedAndUnreadableArchivesRecorded) {
  const std::string zip = BuildZip({ZipEntry("x.txt")});
  dir_.Write("locked/in.zip", zip);
  const std::string listOnly = dir_.Write("list-only/in.zip", zip);
  dir_.Write("enter-only/in.zip", zip);
  const std::string locked = dir_.Write("locked.zip", zip);
  ::chmod((root_ + "/locked").c_str(), 0);
  ::chmod((root_ + "/list-only").c_str(), 0444);   // names readable, files not reachable
  ::chmod((root_ + "/enter-only").c_str(), 0111);  // files reachable, names not readable
  ::chmod(locked.c_str(), 0);
  // Root reads everything: search as an unprivileged user in a child process instead.
  const int status = RunUnprivileged([&] {
    const Recorder r = Search();
    if (r.rows.size() != 5) return 10;
    std::vector<std::string> failures = r.failures;
    std::sort(failures.begin(), failures.end());
    if (failures != std::vector<std::string>{listOnly + ": Permission denied",
                                             locked + ": Permission denied"}) {
      return 11;
    }
    if (counters_.archivesFailed != 2 || counters_.archivesScanned != 9) return 12;
    return 0;
  });
  // RunUnprivileged returns this when no unprivileged user is available, and the test is then
  // skipped.
  if (status == kNoUnprivilegedUser) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(status, 0) << "10: rows, 11: failures, 12: counts";
}

TEST_F(Walk, TreesDeeperThanThePathLimitAreWalkedWithFewDescriptors) {
  constexpr int kDepth = 5000;
  constexpr int kLinkAt = 100;  // this level of the chain is a link to a folder elsewhere
  const std::string deep = dir_.MakeFolder("deep");
  const std::string elsewhere = dir_.MakeFolder("deep/elsewhere");
  const std::string zip = BuildZip({ZipEntry("x.txt")});
  // The chain is built with paths relative to open descriptors, so no path given to the system
  // grows with depth.
  int fd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 1; level <= kDepth; ++level) {
    // Level 100 is a link to elsewhere, so levels 101 to 5000 really lie inside elsewhere.
    if (level == kLinkAt) {
      ASSERT_EQ(::symlinkat(elsewhere.c_str(), fd, "d"), 0);
    } else {
      ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << level;
    }
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0) << level;
    if (level == kDepth / 2 || level == kDepth) {
      const int file = ::openat(fd, "x.zip", O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(::write(file, zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
      ::close(file);
    }
  }
  ::close(fd);
  const auto chain = [](int levels) {
    std::string path;
    for (int i = 0; i < levels; ++i) path += "/d";
    return path;
  };
  // Both archives lie under the linked folder: reached through the chain or through that folder
  // met as a folder of its own, whichever the listing gives first, but each once.
  const std::string half = deep + chain(kDepth / 2) + "/x.zip | x.txt";
  const std::string full = deep + chain(kDepth) + "/x.zip | x.txt";
  // Through elsewhere, level 2500 is 2400 "/d" steps down, since elsewhere itself stands for level
  // 100.
  const std::set<std::string> halfWays = {
      half, elsewhere + chain(kDepth / 2 - kLinkAt) + "/x.zip | x.txt"};
  const std::set<std::string> fullWays = {full,
                                          elsewhere + chain(kDepth - kLinkAt) + "/x.zip | x.txt"};
  // 5000 levels of "/d" make the full path over 10000 bytes, beyond PATH_MAX.
  ASSERT_GT(full.size(), static_cast<std::size_t>(PATH_MAX));

  // Far fewer descriptors than levels: a walk holding one per level fails near level 90.
  constexpr rlim_t kDescriptorLimit = 100;
  const int status = RunInChild([&] {
    const rlimit limit{kDescriptorLimit, kDescriptorLimit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
    SearchSettings settings;
    settings.startFolder = deep;
    settings.namePattern = "*";
    settings.archivePatterns = {"*.zip"};
    DescriptorCounter r;
    SearchCounters counters;
    SearchFolder(settings, r, counters);
    const std::vector<std::string> rows = r.Sorted();
    if (rows.size() != 2) return 10;
    // Exactly one of the two ways to each archive must appear, and each archive once.
    if (halfWays.count(rows[0]) + halfWays.count(rows[1]) != 1) return 10;
    if (fullWays.count(rows[0]) + fullWays.count(rows[1]) != 1) return 10;
    if (r.most >= kDescriptorLimit) return 11;
    return 0;
  });
  EXPECT_EQ(status, 0) << "9: limit, 10: rows, 11: descriptors";
}

// The links form loops back to a and to the top, an alias of a/b, a two-way loop between m1 and
// m2, and a self link. Each of the seven real archives must be listed exactly once, by device and
// inode.
TEST_F(Walk, EachRealFolderAndArchiveIsVisitedOncePerRun) {
  const std::string top = dir_.MakeFolder("loops");
  const std::string zip = BuildZip({ZipEntry("x.txt")});
  std::set<std::pair<dev_t, ino_t>> expected;
  for (const char* folder : {"", "/a", "/a/b", "/a/b/c", "/a/x", "/m1", "/m2"}) {
    const std::string path = dir_.Write("loops" + std::string(folder) + "/z.zip", zip);
    expected.insert(RealFile(path));
  }
  fs::create_directory_symlink("../..", top + "/a/b/c/to-a");
  fs::create_directory_symlink(top, top + "/a/b/to-top");
  fs::create_directory_symlink("a/b", top + "/alias");
  fs::create_directory_symlink("../m2", top + "/m1/l");
  fs::create_directory_symlink("../m1", top + "/m2/l");
  fs::create_directory_symlink(".", top + "/a/x/self");

  root_ = top;
  const Recorder r = Search();
  std::set<std::pair<dev_t, ino_t>> listed;
  for (const std::string& row : r.rows) {
    EXPECT_TRUE(listed.insert(RealFile(row)).second) << "listed twice: " << row;
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(Walk, AbortStopsAfterTheCurrentRow) {
  Recorder r;
  r.abortAfterRows = 1;
  SearchSettings settings;
  settings.startFolder = root_;
  settings.namePattern = "*";
  settings.archivePatterns = {"*.zip"};
  SearchFolder(settings, r, counters_);
  // The flag is raised by the first row, and no second row follows.
  ASSERT_EQ(r.rows.size(), 1U);
  // Nothing was examined after the archive whose row raised the flag.
  EXPECT_EQ(r.statuses.back(), "scanning  " + r.records[0]->path);
}

TEST_F(Walk, SeveralKindsInOneWalkAndMissingStartFolder) {
  dir_.Write("c.cab", "MSCF");
  // At the top level the five .zip names plus c.cab give 6 scanned.
  Search(false, {"*.zip", "*.cab"});
  EXPECT_EQ(counters_.archivesScanned, 6U);
  // A start folder that does not exist gives no rows and no scanned archives.
  root_ += "/no-such-folder";
  const Recorder r = Search();
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(counters_.archivesScanned, 0U);
}

}  // namespace
}  // namespace orvalen::test
