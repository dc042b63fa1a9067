/*
 * Checks that searches through the on-disk catalogue index give exactly the answers of a plain
 * folder search, over a small tree of ZIP archives that the tests change, damage, kill writers
 * over and share between processes. A fixture builds the tree with distinct, rising modification
 * times. Plain searches without the index, Through walks with it (BeginWalk, SearchFolder,
 * ForgetUnmet, then Commit), and Only asks the index alone through Answer. Collect turns every hit
 * and every failure into one tab-separated line, so answers compare as lists of strings. Further
 * tests cover unusable or older index files, damaged pages, concurrent and killed writers, and the
 * SQL narrowing drawn from name patterns.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/catalogue_index.h"
#include "index/narrowing.h"
#include "search/kinds.h"
#include "search/walk.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

// Starts a walk for tests that expect it to succeed; the failure the call fills in is dropped, so
// callers see only the returned flag.
bool BeginWalk(CatalogueIndex& index, std::string_view startFolder) {
  Failure unreachable;
  return index.BeginWalk(startFolder, unreachable);
}

// Each detail of an entry, "-" where unknown.
std::string DetailsText(const EntryDetails& d) {
  // Formats a value only when its Has flag says it is known; both branches yield std::string, so
  // "-" stands wherever the reader gave nothing.
  const auto known = [](bool has, auto value) { return has ? std::to_string(value) : "-"; };
  // Seconds and nanoseconds are joined by a dot; the nanoseconds and the encryption, as its
  // integer value, are printed even when the time is unknown, so an unknown time reads "-."
  // followed by the nanoseconds.
  return known(d.HasSize(), d.size) + " " + known(d.HasPacked(), d.packed) + " " +
         known(d.HasModified(), d.modified) + "." + std::to_string(d.modifiedNanos) + " " +
         std::to_string(static_cast<int>(d.encryption)) + " " + (d.method ? d.method : "-");
}

// Every hit and every reported archive, in the order the search gave them.
class Collect : public SearchHooks {
 public:
  // Each hit becomes archive path, entry name, archive size, archive time as "seconds.nanos",
  // legacy code page and the entry details, separated by tabs; comparing these lines checks every
  // field an answer from the index must have kept.
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    lines.push_back(archive->path + "\t" + std::string(entry) + "\t" +
                    std::to_string(archive->size) + "\t" + std::to_string(archive->modified) + "." +
                    std::to_string(archive->modifiedNanos) + "\t" + archive->legacyCodePage + "\t" +
                    DetailsText(details));
  }
  // Failures are lines starting "failed\t", then the path and the described reason; HitsOnly and
  // ExpectSameAnswers rely on that prefix and on the path being the second field.
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    const std::string reason = Describe(failure);
    lines.push_back("failed\t" + std::string(path) + "\t" + std::string(reason));
  }
  std::vector<std::string> lines;
};

// One search of kSearches: the name pattern, whether folders rather than files are sought, and how
// the pattern is read, a plain glob by default.
struct Search {
  std::string pattern;
  bool folders;
  MatchOptions match = {};
};

// The three readings besides the default: a regular expression, a glob over the whole path (second
// flag) and a case-sensitive glob (third flag).
constexpr MatchOptions kRegex{PatternSyntax::kRegex, false, false};
constexpr MatchOptions kWholePath{PatternSyntax::kGlob, true, false};
constexpr MatchOptions kCaseSensitive{PatternSyntax::kGlob, false, true};

// Patterns of every shape the narrowing tells apart, for files and for folders, and the other
// ways a pattern can be read.
const Search kSearches[] = {
    {"*", false},
    {"*.txt", false},
    {"*e*.txt", false},
    {"*d.TXT", false},
    {"read.txt", false},
    {"RE*", false},
    {"*e?d*", false},
    {"*.", false},
    {"*.tar.gz", false},
    {"a:b", false},
    {"x.bin", false},
    {"*", true},
    {"docs", true},
    {"д", true},
    {"Д", true},
    {"s*", true},
    {"*o*", true},
    {"^r.*\\.txt$", false, kRegex},
    {"o", true, kRegex},
    {"docs/*.txt", false, kWholePath},
    {"**/s*", true, kWholePath},
    {"*.TXT", false, kCaseSensitive},
    {"Docs", true, kCaseSensitive},
};

// An ASSERT in a void helper ends only this helper on failure; the calling test goes on, with the
// failure recorded.
void WriteWhole(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// Takes the lines by value so the caller's order is kept; used where the index may give lines in
// another order than the walk.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Sets access and modification time to the whole second given, so each archive's time is the
// test's choice and not the clock's.
void SetModified(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class CatalogueIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree holds two good archives with details, a file with a ZIP signature that is no
    // archive, a truncated archive, one under a hidden folder and a plain text file: hits,
    // failures, and files that are never candidates.
    tree_ = dir_.MakeFolder("tree");
    // Entries with details of their own, so a hit answered from the index shows whether it kept
    // each one: size, time, method and encryption.
    const auto detailed = [](std::string name, std::uint32_t size, std::uint32_t dosTime,
                             std::uint16_t method, std::uint16_t flags) {
      // Entries whose size, DOS date-time, method and flags differ, so a hit that loses or swaps a
      // detail shows in its line.
      ZipEntry e(std::move(name), flags);
      e.size = size;
      e.dosDateTime = dosTime;
      e.method = method;
      return e;
    };
    // In ZIP terms method 8 is deflate and 0 stored; flags 1 is the bit for an encrypted entry, so
    // x.bin and notes.txt differ from the rest in encryption.
    Write("a.zip", BuildZip({detailed("Docs/Read.TXT", 1234, 0x5A2B6C3D, 8, 0), ZipEntry("Docs/"),
                             detailed("x.bin", 7, 0x4F216000, 0, 1)}));
    // Upper and lower case Cyrillic folders, a name with a colon, one ending in a dot and one with
    // a double extension, each matched by some search in kSearches.
    Write("sub/b.zip", BuildZip({detailed("Д/y.txt", 99999, 0x58A19E21, 12, 0), ZipEntry("д/z.txt"),
                                 detailed("notes.txt", 5, 0x3C210000, 8, 1), ZipEntry("a:b"),
                                 ZipEntry("end."), ZipEntry("s.tar.gz")}));
    // Begins with the local header signature but holds no archive, so every search reports it as
    // failed.
    Write("c.zip", "PK\x03\x04 not an archive at all");
    // A ZIP cut before its central directory: damaged, with its sound entries.
    const std::string whole = BuildZip({StoredEntry("kept.txt", "data"), ZipEntry("more.txt")});
    // Dropping the last 60 bytes removes the end record, giving a damaged archive whose sound
    // entries are still listed.
    Write("sub/cut.zip", whole.substr(0, whole.size() - 60));
    Write(".hidden/h.zip", BuildZip({ZipEntry("h.txt")}));
    Write("plain.txt", "not a candidate");
  }

  // Each write sets the time one second past the previous one, the first being 1'600'000'001, so a
  // rewritten archive never keeps its old time.
  void Write(const std::string& relative, std::string_view bytes) {
    dir_.Write("tree/" + relative, bytes);
    SetModified(tree_ + "/" + relative, 1'600'000'000 + ++writes_);
  }

  // TrustAfter(0) lets an archive written just now be answered from the index, which the second
  // Through in each check needs. The notice is copied out only when the caller asks for it.
  std::unique_ptr<CatalogueIndex> OpenIndex(IndexProblem* notice = nullptr) {
    IndexProblem error;
    IndexProblem said;
    auto index = CatalogueIndex::Open(IndexPath(), false, error, said);
    EXPECT_NE(index, nullptr) << static_cast<int>(error.kind);
    if (notice != nullptr) *notice = said;
    if (index != nullptr) index->TrustAfter(std::chrono::nanoseconds(0));
    return index;
  }
  // The index lives under the test's temporary folder, so no test touches a real cache.
  std::string IndexPath() const { return dir_.Path() + "/cache/orvalen/index.sqlite"; }

  // Every search starts at the tree and takes every archive kind as a candidate; the Search gives
  // the pattern, its reading and whether folders are sought.
  SearchSettings Settings(const Search& search) const {
    SearchSettings settings;
    settings.startFolder = tree_;
    settings.namePattern = search.pattern;
    settings.match = search.match;
    settings.folderTarget = search.folders;
    settings.archivePatterns = CandidatePatterns(AllArchiveKinds());
    return settings;
  }

  // The reference answer: a folder search with no index at all.
  std::vector<std::string> Plain(const Search& search) const {
    Collect collect;
    SearchCounters counters;
    EXPECT_EQ(SearchFolder(Settings(search), collect, counters), Failure());
    return collect.lines;
  }

  // A search as run with the index: begin the walk, compile, search, then give ForgetUnmet what
  // the search examined before Commit writes the result; each step is checked, and a search that
  // fails to compile gives no lines.
  std::vector<std::string> Through(CatalogueIndex& index, const Search& search) const {
    SearchSettings settings = Settings(search);
    std::string error;
    EXPECT_TRUE(BeginWalk(index, settings.startFolder));
    settings.catalogues = &index;
    Collect collect;
    SearchCounters counters;
    std::string compileError;
    const std::optional<CompiledSearch> compiled = CompileSearch(settings, &compileError);
    EXPECT_TRUE(compiled.has_value()) << compileError;
    if (!compiled) return {};
    EXPECT_EQ(SearchFolder(settings, *compiled, collect, counters), Failure());
    index.ForgetUnmet(ExaminedBy(settings, *compiled));
    index.Commit();
    EXPECT_EQ(index.Failure().kind, IndexProblemKind::kNone);
    return collect.lines;
  }

  // Answers from the stored catalogues alone, without walking the tree; the request carries start
  // folder, pattern, reading, target and what the search examines, its last field left empty. The
  // lines have the walk's format.
  static std::vector<std::string> Only(CatalogueIndex& index, const SearchSettings& s) {
    std::string compileError;
    const std::optional<CompiledSearch> compiled = CompileSearch(s, &compileError);
    EXPECT_TRUE(compiled.has_value()) << compileError;
    if (!compiled) return {};
    Collect collect;
    Failure startFailure;
    index.Answer(
        {s.startFolder, s.namePattern, s.match, s.folderTarget, ExaminedBy(s, *compiled), {}},
        collect, startFailure);
    EXPECT_EQ(startFailure, Failure());
    EXPECT_EQ(index.Failure().kind, IndexProblemKind::kNone);
    return collect.lines;
  }

  // Every search gives the same answers with the index (twice: reading, then answering from
  // it) and from the index alone as without it.
  void ExpectSameAnswers(CatalogueIndex& index, const std::string& when) {
    // Through runs twice: the first reads changed archives and stores them, the second answers
    // them from the index and must give the same lines in the same order.
    for (const Search& search : kSearches) {
      SCOPED_TRACE(when + ": " + search.pattern + (search.folders ? " (folders)" : ""));
      const std::vector<std::string> plain = Plain(search);
      EXPECT_EQ(Through(index, search), plain);
      EXPECT_EQ(Through(index, search), plain);
      const std::vector<std::string> only = Only(index, Settings(search));
      // From the index alone only the set of lines must match; their order is checked below by
      // archive path alone.
      EXPECT_EQ(Sorted(only), Sorted(plain));
      // From the index alone the archives come in path order, whatever order they were stored
      // in.
      std::vector<std::string> archives;
      for (const std::string& line : only) {
        // A hit line has the archive path first; a failure line has it second, after "failed".
        const std::size_t first = line.find('\t');
        archives.push_back(line.starts_with("failed\t")
                               ? line.substr(first + 1, line.find('\t', first + 1) - first - 1)
                               : line.substr(0, first));
      }
      EXPECT_TRUE(std::is_sorted(archives.begin(), archives.end()))
          << ::testing::PrintToString(only);
    }
  }

  TempDir dir_;
  std::string tree_;
  int writes_ = 0;
};

// Each step changes the tree or the index and then every search is checked; the changes add up, so
// "renamed" moves the b.zip that "replaced" put in place, and "removed" deletes the archive
// "archive added" wrote.
TEST_F(CatalogueIndexTest, AnswersEqualPlainSearchOverATreeChangedBetweenRuns) {
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"first run", [] {}},
      // Compacting numbers the archives in path order; those stored after it come later.
      {"compacted", [&] { index->Compact(); }},
      {"archive added", [&] { Write("sub/new.zip", BuildZip({ZipEntry("Docs/new.txt")})); }},
      {"added before the others", [&] { Write("0.zip", BuildZip({ZipEntry("0/read.txt")})); }},
      {"changed in place, same size",
       [&] {
         // Written over a.zip from its start without truncating it; the new names are as long as
         // the old ones (13, 5 and 5 bytes), and the time is moved on so the change can be seen by
         // time.
         const std::string path = tree_ + "/a.zip";
         const std::string changed =
             BuildZip({ZipEntry("Docs/Rexd.TXT"), ZipEntry("Dogs/"), ZipEntry("y.bin")});
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0),
                   static_cast<ssize_t>(changed.size()));
         ::close(fd);
         SetModified(path, 1'600'000'000 + ++writes_);
       }},
      {"replaced",
       [&] {
         // Written outside the tree with dir_.Write, so it has its real write time rather than the
         // fixture's series, then renamed over sub/b.zip.
         dir_.Write("replacement.zip", BuildZip({ZipEntry("other/read.txt")}));
         ASSERT_EQ(std::rename((dir_.Path() + "/replacement.zip").c_str(),
                               (tree_ + "/sub/b.zip").c_str()),
                   0);
       }},
      {"removed", [&] { ASSERT_EQ(::unlink((tree_ + "/sub/new.zip").c_str()), 0); }},
      {"renamed",
       [&] {
         // The same bytes under a new path: answers must name b2.zip and no longer sub/b.zip.
         ASSERT_EQ(std::rename((tree_ + "/sub/b.zip").c_str(), (tree_ + "/b2.zip").c_str()), 0);
       }},
      {"became an archive", [&] { Write("c.zip", BuildZip({ZipEntry("now.txt")})); }},
      {"compacted again", [&] { index->Compact(); }},
  };
  for (const auto& step : steps) {
    step.change();
    ExpectSameAnswers(*index, step.name);
  }
}

// Legacy names are known only once their archive's code page is decided: the index keeps them
// decoded, with the page, so answers from it are those of reading the archive. A page the user
// chose is not the index's: such a search reads the archive and stores nothing.
TEST_F(CatalogueIndexTest, LegacyNamesAreKeptDecodedWithTheirCodePage) {
  // Names stored as CP866 bytes, a legacy code page, so a hit carries the page chosen when the
  // archive was read.
  Write("ru.zip", BuildZip({ZipEntry(EncodedIn("Новая папка/отчёт за год.txt", "CP866")),
                            ZipEntry(EncodedIn("Документы/Письмо директору.doc", "CP866"))}));
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  const Search search{"отчёт*", false};
  const std::vector<std::string> plain = Plain(search);
  // Besides the hit, the two archives of the tree that can't be read whole are reported.
  const auto hit = std::find_if(plain.begin(), plain.end(), [](const std::string& line) {
    // Finds ru.zip's line among the failure lines; its entry uses a backslash between folders and
    // the line carries the page CP866.
    return line.find("/ru.zip\t") != std::string::npos;
  });
  ASSERT_NE(hit, plain.end());
  EXPECT_NE(hit->find("\tНовая папка\\отчёт за год.txt\t"), std::string::npos) << *hit;
  EXPECT_NE(hit->find("\tCP866"), std::string::npos) << *hit;
  // The first Through stores ru.zip with decoded names and page, the second answers it from the
  // index; both must equal reading it.
  EXPECT_EQ(Through(*index, search), plain);
  EXPECT_EQ(Through(*index, search), plain);
  EXPECT_EQ(index->Answered(), 5U);  // a, b, c, cut and ru
  EXPECT_EQ(Sorted(Only(*index, Settings(search))), Sorted(plain));

  const std::uint64_t stored = index->Stored();
  // A user-chosen page: run once without the index and once with it, the lines must match, and
  // Stored() staying the same shows nothing was stored for it.
  SearchSettings chosen = Settings({"*", false});
  chosen.nameEncoding = *NameEncoding::Chosen("CP1251");
  SearchSettings readAlone = chosen;
  Collect alone;
  SearchCounters counters;
  EXPECT_EQ(SearchFolder(readAlone, alone, counters), Failure());
  chosen.catalogues = index.get();
  std::string error;
  ASSERT_TRUE(BeginWalk(*index, chosen.startFolder));
  Collect through;
  EXPECT_EQ(SearchFolder(chosen, through, counters), Failure());
  EXPECT_EQ(through.lines, alone.lines);
  EXPECT_EQ(index->Stored(), stored);
}

TEST_F(CatalogueIndexTest, UnchangedArchivesAreAnsweredWithoutReadingThem) {
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  const Search all{"*", false};
  const std::vector<std::string> plain = Plain(all);
  EXPECT_EQ(Through(*index, all), plain);
  // a, b, c (not an archive) and cut; the hidden folder is not walked.
  EXPECT_EQ(index->Stored(), 4U);
  // The first run stores what it read and answers nothing, since the index started empty.
  EXPECT_EQ(index->Answered(), 0U);
  EXPECT_EQ(Through(*index, all), plain);
  EXPECT_EQ(index->Stored(), 4U);
  // The second run answers all four from the index and stores none again.
  EXPECT_EQ(index->Answered(), 4U);
}

TEST_F(CatalogueIndexTest, SameSizeChangeWithItsOldTimeRestoredIsStillSeen) {
  IndexProblem error;
  IndexProblem notice;
  // The default trust: an archive changed moments ago is read again, whatever its times say.
  auto index = CatalogueIndex::Open(IndexPath(), false, error, notice);
  ASSERT_NE(index, nullptr);
  // The times before the first search are kept, so they can be put back after the rewrite.
  const std::string path = tree_ + "/a.zip";
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const Search all{"*", false};
  Through(*index, all);
  const std::string changed =
      BuildZip({ZipEntry("Docs/Rexd.TXT"), ZipEntry("Dogs/"), ZipEntry("y.bin")});
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
  ::close(fd);
  // Restores the old times: size and times now match what the index stored, so only the default
  // trust, which reads again an archive changed moments ago, makes the change seen.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(Through(*index, all), Plain(all));
  // Guards against both answers being empty and so equal by default.
  EXPECT_NE(Plain(all), std::vector<std::string>{});
}

TEST_F(CatalogueIndexTest, IndexOnlyLeavesOutWhatTheWalkWould) {
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  // Indexed from the hidden folder's parent's parent, then asked about narrower searches.
  const Search all{"*", false};
  // The whole-tree search skips the hidden folder; the walk from .hidden below stores h.zip as
  // well, so the index holds an archive the default walk never reaches.
  Through(*index, all);
  std::string error;
  ASSERT_TRUE(BeginWalk(*index, tree_ + "/.hidden"));
  SearchSettings hidden = Settings(all);
  hidden.startFolder = tree_ + "/.hidden";
  hidden.catalogues = index.get();
  Collect ignored;
  SearchCounters counters;
  SearchFolder(hidden, ignored, counters);
  index->Commit();
  const struct {
    const char* name;
    std::function<void(SearchSettings&)> set;
  } walks[] = {
      {"default", [](SearchSettings&) {}},
      {"no subfolders", [](SearchSettings& s) { s.includeSubfolders = false; }},
      {"one kind",
       [](SearchSettings& s) {
         s.archivePatterns = CandidatePatterns(std::vector<ArchiveKind>{ArchiveKind::kZip});
       }},
      {"excluded folder", [](SearchSettings& s) { s.filters.excludes = {"sub/"}; }},
      {"excluded file", [](SearchSettings& s) { s.filters.excludes = {"a.zip"}; }},
      {"depth 1", [](SearchSettings& s) { s.filters.maxDepth = 1; }},
      {"depth 0", [](SearchSettings& s) { s.filters.maxDepth = 0; }},
      {"small archives", [](SearchSettings& s) { s.filters.maxArchiveSize = 150; }},
  };
  // For each change of walk settings the index alone must leave out exactly what the walk does:
  // h.zip, excluded paths, archives too deep, too large or of another kind.
  for (const auto& walk : walks) {
    SearchSettings s = Settings(all);
    walk.set(s);
    Collect plain;
    SearchFolder(s, plain, counters);
    EXPECT_EQ(Sorted(Only(*index, s)), Sorted(plain.lines)) << walk.name;
  }
}

// Hooks that stop the search once they have taken a number of hits.
class StopAfterRows : public Collect {
 public:
  // left_ counts the hits still allowed; Aborted becomes true as the last allowed hit arrives, and
  // the count never goes below zero.
  explicit StopAfterRows(std::size_t rows) : left_(rows) {}
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    Collect::Row(archive, entry, details);
    if (left_ > 0) --left_;
  }
  bool Aborted() const override { return left_ == 0; }

 private:
  std::size_t left_;
};

// Drops failure lines, so a stopped answer is compared on its hits alone.
std::vector<std::string> HitsOnly(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) { return line.starts_with("failed\t"); });
  return lines;
}

// An answer from the index alone that the hooks stop gives the hits before the stop and no more,
// whether they were given as read or held back for their turn, and is no failure of the index.
TEST_F(CatalogueIndexTest, AnswerStoppedByTheHooksGivesTheHitsBeforeTheStopAndDoesNotFail) {
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  Through(*index, {"*", false});
  // Stored last, first in path order: the archives stored before it hold their hits until it
  // has come.
  Write("0.zip", BuildZip({ZipEntry("0/read.txt"), ZipEntry("1/read.txt")}));
  Through(*index, {"*", false});
  for (const Search& search : {Search{"*", false}, Search{"*", true}}) {
    const SearchSettings s = Settings(search);
    // The hits of the whole answer give the expected order; each stopped answer must be a prefix
    // of it of exactly stop hits.
    const std::vector<std::string> whole = HitsOnly(Only(*index, s));
    ASSERT_GT(whole.size(), 3U);
    std::string error;
    const std::optional<CompiledSearch> compiled = CompileSearch(s, &error);
    ASSERT_TRUE(compiled.has_value()) << error;
    // Stops run from 1 to one less than the number of hits, so every stop falls before the last
    // hit.
    for (std::size_t stop = 1; stop < whole.size(); ++stop) {
      SCOPED_TRACE(search.pattern + (search.folders ? " (folders) " : " ") + std::to_string(stop));
      StopAfterRows hooks(stop);
      Failure startFailure;
      index->Answer(
          {s.startFolder, s.namePattern, s.match, s.folderTarget, ExaminedBy(s, *compiled), {}},
          hooks, startFailure);
      EXPECT_EQ(startFailure, Failure());
      EXPECT_EQ(HitsOnly(hooks.lines),
                std::vector<std::string>(whole.begin(),
                                         whole.begin() + static_cast<std::ptrdiff_t>(stop)));
      EXPECT_EQ(index->Failure().kind, IndexProblemKind::kNone);
    }
  }
}

TEST_F(CatalogueIndexTest, TheIndexFileIsPrivate) {
  auto index = OpenIndex();
  ASSERT_NE(index, nullptr);
  Through(*index, {"*", false});
  struct stat st {};
  ASSERT_EQ(::stat(IndexPath().c_str(), &st), 0);
  // Only the owner may read and write the index, and only the owner may enter its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat((dir_.Path() + "/cache/orvalen").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
}

// Reads in 4096-byte pieces; a file that can't be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

TEST_F(CatalogueIndexTest, UnusableFilesAreSetAsideAndMadeAgain) {
  const struct {
    const char* name;
    IndexProblemKind cause;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"not SQLite", IndexProblemKind::kSqlite,
       [](const std::string& path) { WriteWhole(path, std::string(8192, 'x')); }},
      {"another program's database", IndexProblemKind::kNotAnIndex,
       [](const std::string& path) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE mine(x); INSERT INTO mine VALUES(42);", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       }},
      {"another layout of ours", IndexProblemKind::kUnknownLayout,
       [](const std::string& path) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
         // The application id the index takes as its own with a layout number it doesn't know, so
         // the expected cause is kUnknownLayout rather than kNotAnIndex.
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA application_id=1330796108; PRAGMA user_version=99;",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       }},
  };
  // Each case starts with neither index nor .broken file, so each set-aside copy is its own
  // case's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(IndexPath().c_str());
    ::unlink((IndexPath() + ".broken").c_str());
    dir_.MakeFolder("cache/orvalen");
    c.make(IndexPath());
    const std::string before = ReadWhole(IndexPath());
    IndexProblem notice;
    auto index = OpenIndex(&notice);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(notice.kind, IndexProblemKind::kSetAside);
    EXPECT_EQ(notice.cause, c.cause);
    // Set aside under the index path with ".broken" appended; the new index then has to work as a
    // fresh one.
    EXPECT_EQ(notice.aside, IndexPath() + ".broken");
    // Never destroyed: the file is kept beside the new index as it was.
    EXPECT_EQ(ReadWhole(IndexPath() + ".broken"), before);
    ExpectSameAnswers(*index, c.name);
  }
}

// An index of an older layout is this program's own cache, not a damaged file: it is said so,
// and made again in its place without a copy kept.
TEST_F(CatalogueIndexTest, OlderLayoutIsMadeAgainAndNotCalledDamaged) {
  dir_.MakeFolder("cache/orvalen");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(IndexPath().c_str(), &db), SQLITE_OK);
  // An index of layout 2 holding one table with one row.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA application_id=1330796108; PRAGMA user_version=2;"
                         "CREATE TABLE archives(path BLOB); INSERT INTO archives VALUES(x'2f');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  IndexProblem notice;
  auto index = OpenIndex(&notice);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(notice.kind, IndexProblemKind::kOutdatedRemade);
  EXPECT_EQ(notice.layout, 2);
  struct stat st {};
  // A failing stat shows no .broken copy was kept for an older layout.
  EXPECT_NE(::stat((IndexPath() + ".broken").c_str(), &st), 0);
  ExpectSameAnswers(*index, "older layout");
  // Reopening the remade file gives no notice, so it was made in the current layout.
  index.reset();
  IndexProblem again;
  ASSERT_NE(OpenIndex(&again), nullptr);
  EXPECT_EQ(again.kind, IndexProblemKind::kNone);
}

TEST_F(CatalogueIndexTest, DamagedPagesAreNeverTrusted) {
  {
    auto index = OpenIndex();
    ASSERT_NE(index, nullptr);
    // Builds a real index; closing its scope ends the connection before its bytes are changed.
    Through(*index, {"*", false});
  }
  // Every page after the first overwritten: the header and the list of tables still read as
  // an index of ours. The page size is the file header's big-endian field at 16 (1: 65536).
  std::string bytes = ReadWhole(IndexPath());
  ASSERT_GT(bytes.size(), 100U);
  // E.g. bytes 0x10 0x00 at 16 and 17 give 16 * 256 = 4096.
  const std::size_t field =
      static_cast<unsigned char>(bytes[16]) * 256U + static_cast<unsigned char>(bytes[17]);
  const std::size_t pageSize = field == 1 ? 65536 : field;
  // At least two pages past the first must exist, so the damage lands beyond the header page.
  ASSERT_GT(bytes.size(), 2 * pageSize);
  // Every byte from the second page on becomes the low byte of its offset times seven, e.g. offset
  // 4096 gives 28672, low byte 0.
  for (std::size_t i = pageSize; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteWhole(IndexPath(), bytes);

  // A search through it reads the archives instead and gives the same answers.
  {
    IndexProblem error;
    IndexProblem notice;
    auto index = CatalogueIndex::Open(IndexPath(), false, error, notice);
    // Opening may fail on the damage already, and must then say why; otherwise the search must
    // fall back to reading archives.
    if (index != nullptr) {
      const Search all{"*", false};
      SearchSettings settings = Settings(all);
      ASSERT_TRUE(BeginWalk(*index, settings.startFolder));
      settings.catalogues = index.get();
      Collect collect;
      SearchCounters counters;
      SearchFolder(settings, collect, counters);
      EXPECT_EQ(collect.lines, Plain(all));
      index->Commit();
      // After Commit the index must report an SQLite failure at a named step and call itself
      // damaged.
      EXPECT_EQ(index->Failure().kind, IndexProblemKind::kSqlite);
      EXPECT_NE(index->Failure().step, IndexStep::kNone);
      EXPECT_TRUE(index->Damaged());
      // Setting the file aside reports the failure's own cause and step.
      const IndexProblem aside = index->SetAsideAfterFailure();
      EXPECT_EQ(aside.kind, IndexProblemKind::kSetAside);
      EXPECT_EQ(aside.cause, IndexProblemKind::kSqlite);
      EXPECT_EQ(aside.step, index->Failure().step);
    } else {
      EXPECT_NE(error.kind, IndexProblemKind::kNone);
    }
  }
  // A thorough opening (as an update does) finds any damage left and makes the index again.
  IndexProblem error;
  IndexProblem notice;
  // The second argument true asks for the thorough opening.
  auto index = CatalogueIndex::Open(IndexPath(), true, error, notice);
  ASSERT_NE(index, nullptr);
  index->TrustAfter(std::chrono::nanoseconds(0));
  ExpectSameAnswers(*index, "after damage");
}

// Two processes keep one index at once: neither fails, and the index stays sound.
TEST_F(CatalogueIndexTest, TwoProcessesAtOnceDoNotCorruptIt) {
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    // Two children each run 15 rounds against one index file; the parent only waits.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Children leave with _exit, which runs no atexit handlers or static destructors, so the exit
    // status is their only result.
    if (pid == 0) {
      int status = 0;
      for (int round = 0; round < 15 && status == 0; ++round) {
        IndexProblem error;
        IndexProblem notice;
        auto index = CatalogueIndex::Open(IndexPath(), false, error, notice);
        // Any notice counts as a failure: with two sound writers neither should find anything to
        // set aside or remake.
        if (index == nullptr || notice) status = 1;
        if (index == nullptr) break;
        index->TrustAfter(std::chrono::nanoseconds(0));
        // Each round its own archive changes, so both write.
        dir_.Write("tree/p" + std::to_string(child) + ".zip",
                   BuildZip({ZipEntry("r" + std::to_string(round) + ".txt")}));
        const Search all{"*", false};
        // Status 2 when the search gives nothing or the index reports a failure.
        if (Through(*index, all).empty() || index->Failure()) status = 2;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Each child must have exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  IndexProblem error;
  IndexProblem notice;
  // After both children end, a thorough opening must find nothing wrong.
  auto index = CatalogueIndex::Open(IndexPath(), true, error, notice);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(notice.kind, IndexProblemKind::kNone);
  index->TrustAfter(std::chrono::nanoseconds(0));
  ExpectSameAnswers(*index, "after two processes");
}

// Stops the process dead after some archives were stored, as a kill during an update does.
class KillAfterStores : public QuietHooks {
 public:
  KillAfterStores(const CatalogueIndex& index, std::uint64_t stores)
      : index_(index), stores_(stores) {}
  void Status(const StatusEvent&) override {
    // SIGKILL can't be caught, so nothing after it runs: no commit and no destructor, as with a
    // real kill.
    if (index_.Stored() >= stores_) ::raise(SIGKILL);
  }

 private:
  const CatalogueIndex& index_;
  std::uint64_t stores_;
};

TEST_F(CatalogueIndexTest, KillDuringUpdateLeavesAUsableIndex) {
  // 600 archives, so one update needs more than one commit.
  for (int i = 0; i < 600; ++i) {
    Write("many/m" + std::to_string(i) + ".zip", BuildZip({ZipEntry(std::to_string(i) + ".txt")}));
  }
  {
    auto index = OpenIndex();
    ASSERT_NE(index, nullptr);
    Through(*index, {"*", false});
  }
  // Rewritten with names "new0" to "new599", so each archive whose new catalogue was committed
  // matches "new*" from the index alone.
  for (int i = 0; i < 600; ++i) {
    Write("many/m" + std::to_string(i) + ".zip", BuildZip({ZipEntry("new" + std::to_string(i))}));
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    IndexProblem error;
    IndexProblem notice;
    // Opened thoroughly, as an update does, with recent writes trusted.
    auto index = CatalogueIndex::Open(IndexPath(), true, error, notice);
    if (index == nullptr) ::_exit(1);
    index->TrustAfter(std::chrono::nanoseconds(0));
    SearchSettings settings = Settings({"*", false});
    if (!BeginWalk(*index, settings.startFolder)) ::_exit(1);
    settings.catalogues = index.get();
    // Past the first commit and in the middle of the next.
    KillAfterStores hooks(*index, 300);
    SearchCounters counters;
    SearchFolder(settings, hooks, counters);
    ::_exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The child must have died by the signal, not reached _exit.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  IndexProblem notice;
  auto index = OpenIndex(&notice);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(notice.kind, IndexProblemKind::kNone);
  // What was committed before the kill is there, what was not is not.
  const std::size_t kept = Only(*index, Settings({"new*", false})).size();
  // Each rewritten archive holds one "new" entry, so kept counts archives: at least 256 must have
  // been committed before the kill, none after the 300th store.
  EXPECT_GE(kept, 256U);
  EXPECT_LE(kept, 300U);
  ExpectSameAnswers(*index, "after a kill");
}

TEST(Narrowing, KeysAndConditions) {
  std::string extension;
  // NameKey keeps the part after the last '/', '\\' or ':' and folds case; a name ending in a
  // separator gives an empty key.
  EXPECT_EQ(NameKey("Docs\\Sub/READ.Txt"), "read.txt");
  EXPECT_EQ(NameKey("c:File"), "file");
  EXPECT_EQ(NameKey("folder/"), "");
  // ExtensionKey gives only the last extension and is false for a name without a dot.
  EXPECT_TRUE(ExtensionKey("a.tar.gz", extension));
  EXPECT_EQ(extension, "gz");
  EXPECT_FALSE(ExtensionKey("makefile", extension));
  // where is the SQL condition with one '?' per value, in order; selective holds in just the cases
  // that pin the name or extension. E.g. "RE*" gives the range "re" to "rf", which holds
  // "read.txt".
  const struct {
    const char* pattern;
    bool folders;
    const char* where;
    std::vector<std::string> values;
    bool selective;
  } cases[] = {
      {"Read.TXT", false, "e.is_folder = 0 AND e.name_key = ?", {"read.txt"}, true},
      {"RE*", false, "e.is_folder = 0 AND e.name_key >= ? AND e.name_key < ?", {"re", "rf"}, true},
      // The tail ".txt" says no more than the extension.
      {"*.TXT", false, "e.is_folder = 0 AND e.ext_key = ?", {"txt"}, true},
      {"*a*.txt",
       false,
       "e.is_folder = 0 AND e.ext_key = ? AND instr(e.name_key, ?) > 0",
       {"txt", "a"},
       true},
      {"*x.txt",
       false,
       "e.is_folder = 0 AND e.ext_key = ? AND instr(e.name_key, ?) > 0",
       {"txt", "x.txt"},
       true},
      {"*e?d*",
       false,
       "e.is_folder = 0 AND instr(e.name_key, ?) > 0 AND instr(e.name_key, ?) > 0",
       {"e", "d"},
       false},
      {"*", false, "e.is_folder = 0", {}, false},
      {"a/b*", false, "e.is_folder = 0", {}, false},
      {"Src", true, "1 AND instr(orvalen_fold(e.path), ?) > 0", {"src"}, false},
  };
  // Other readings of a pattern are not narrowed by its text.
  EXPECT_EQ(NarrowingFor("read.txt", kRegex, false).where, "e.is_folder = 0");
  // A whole-path glob is not narrowed by its text either.
  EXPECT_EQ(NarrowingFor("docs\\*.txt", kWholePath, false).where, "e.is_folder = 0");
  // Keys are folded, so even a case-sensitive glob narrows by the folded extension "txt".
  EXPECT_EQ(NarrowingFor("*.TXT", kCaseSensitive, false).values, (std::vector<std::string>{"txt"}));
  for (const auto& c : cases) {
    // Every case uses the default reading.
    const Narrowing n = NarrowingFor(c.pattern, MatchOptions{}, c.folders);
    EXPECT_EQ(n.where, c.where) << c.pattern;
    EXPECT_EQ(n.values, c.values) << c.pattern;
    EXPECT_EQ(n.selective, c.selective) << c.pattern;
  }
}

}  // namespace
}  // namespace orvalen::test
