// The libarchive reader on archives that real tools make at test time (7z, 7zz, tar with every
// compressor, xorriso, genisoimage), on byte-built tars, and on the shared corpus: exactly the
// files, exactly the folders stored and implied, names in UTF-8, damage and abort survived.
#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "search/archive.h"
#include "search/walk.h"
#include "tests/support/corpus.h"
#include "tests/support/listing_checks.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_support.h"
#include "tests/tar_builder.h"

namespace orvalen::test {
namespace {

ReaderFn ReaderOf(ArchiveKind kind) {
  return FindKind(kind)->reader;
}

// The 7z kind has a reader of its own, which hands libarchive what it does not read itself.
ReadOutcome SevenZipThroughLibarchive(const ArchiveFile& file, const EntryMatcher& pattern,
                                      bool folderTarget, SearchHooks& hooks,
                                      const NameEncoding& encoding) noexcept {
  return ListLibarchiveMatches(file, LibarchiveFormat::k7z, pattern, folderTarget, hooks, encoding);
}

// What the tools pack: files, one empty folder, UTF-8 names, and ASCII names in 8.3 form, which
// a plain ISO 9660 image keeps (upper-cased).
const std::vector<std::string> kFiles = {"readme.txt", "Docs/Guide.TXT", "a/b/c/deep.c",
                                         "\xE6\x8A\xA5\xE5\x91\x8A/\xE8\xAF\xB4\xE6\x98\x8E.txt",
                                         "Mixed Case/Space Name.txt"};
const std::vector<std::string> kEmptyFolders = {"Docs/empty"};
const std::vector<std::string> kAsciiFiles = {"readme.txt", "docs/guide.txt", "a/b/c/deep.c"};

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::set<std::string> FileSet(const std::vector<std::string>& files) {
  std::set<std::string> out;
  for (const std::string& f : files) out.insert(Backslashed(f));
  return out;
}

// Every folder that holds a file or is stored empty, with all its parents.
std::set<std::string> FolderSet(const std::vector<std::string>& files,
                                const std::vector<std::string>& emptyFolders) {
  std::set<std::string> out;
  const auto addParents = [&out](const std::string& path, bool itself) {
    for (std::size_t cut = path.find('/'); cut != std::string::npos;
         cut = path.find('/', cut + 1)) {
      out.insert(Backslashed(path.substr(0, cut)));
    }
    if (itself) out.insert(Backslashed(path));
  };
  for (const std::string& f : files) addParents(f, false);
  for (const std::string& f : emptyFolders) addParents(f, true);
  return out;
}

std::set<std::string> AsSet(const MatchList& list, bool folded = false) {
  std::set<std::string> out;
  for (const std::string& s : list) out.insert(folded ? AsciiLowered(s) : s);
  return out;
}

struct ToolCase {
  const char* name;
  const char* tool;     // skipped when it is not installed; "7-Zip" is 7zz or 7z ($SEVENZIP)
  const char* archive;  // made in the test's folder from src/ (or ascii/)
  const char* command;  // run in the test's folder
  ArchiveKind kind;
  bool emptyFolders;  // the format keeps the empty folder
  bool asciiOnly;     // plain ISO 9660: 8.3 names, upper-cased, so compared without case
};

void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

const ToolCase kToolCases[] = {
    {"7z solid", "7-Zip", "x.7z", "cd src && $SEVENZIP a -bd -y ../x.7z .", ArchiveKind::k7z, true,
     false},
    {"7z not solid, plain header", "7-Zip", "x.7z",
     "cd src && $SEVENZIP a -bd -y -ms=off -mhc=off ../x.7z .", ArchiveKind::k7z, true, false},
    {"7z encrypted data", "7-Zip", "x.7z", "cd src && $SEVENZIP a -bd -y -psecret ../x.7z .",
     ArchiveKind::k7z, true, false},
    {"p7zip's 7z", "7z", "x.7z", "cd src && 7z a -bd -y ../x.7z .", ArchiveKind::k7z, true, false},
    {"tar with ./ names", "tar", "x.tar", "tar -C src -cf x.tar .", ArchiveKind::kTar, true, false},
    {"tar gnu", "tar", "x.tar", "cd src && tar --format=gnu -cf ../x.tar *", ArchiveKind::kTar,
     true, false},
    {"tar pax", "tar", "x.tar", "cd src && tar --format=pax -cf ../x.tar *", ArchiveKind::kTar,
     true, false},
    {"tar gzip", "gzip", "x.tar.gz", "tar -C src -czf x.tar.gz .", ArchiveKind::kTar, true, false},
    {"tgz", "gzip", "x.TGZ", "tar -C src -czf x.TGZ .", ArchiveKind::kTar, true, false},
    {"tar bzip2", "bzip2", "x.tar.bz2", "tar -C src -cjf x.tar.bz2 .", ArchiveKind::kTar, true,
     false},
    {"tar xz", "xz", "x.txz", "tar -C src -cJf x.txz .", ArchiveKind::kTar, true, false},
    {"tar zstd", "zstd", "x.tar.zst", "tar -C src --zstd -cf x.tar.zst .", ArchiveKind::kTar, true,
     false},
    {"tar lzip", "lzip", "x.tar.lz", "tar -C src --lzip -cf x.tar.lz .", ArchiveKind::kTar, true,
     false},
    {"tar lzma", "lzma", "x.tar.lzma", "tar -C src --lzma -cf x.tar.lzma .", ArchiveKind::kTar,
     true, false},
    {"tar compress", "compress", "x.tar.Z", "tar -C src -Zcf x.tar.Z .", ArchiveKind::kTar, true,
     false},
    {"tar lz4", "lz4", "x.tar.lz4", "tar -C src -cf - . | lz4 -q > x.tar.lz4", ArchiveKind::kTar,
     true, false},
    {"iso xorriso Joliet and Rock Ridge", "xorriso", "x.iso",
     "xorriso -as mkisofs -quiet -J -R -o x.iso src", ArchiveKind::kIso, true, false},
    {"iso genisoimage Joliet only", "genisoimage", "x.iso", "genisoimage -quiet -J -o x.iso src",
     ArchiveKind::kIso, true, false},
    {"iso genisoimage Rock Ridge only", "genisoimage", "x.iso",
     "genisoimage -quiet -R -o x.iso src", ArchiveKind::kIso, true, false},
    {"iso plain ISO 9660", "genisoimage", "x.iso", "genisoimage -quiet -o x.iso ascii",
     ArchiveKind::kIso, false, true},
    {"cpio newc", "cpio", "x.cpio", "cd src && find . | cpio -o -H newc > ../x.cpio",
     ArchiveKind::kCpio, true, false},
    {"cpio odc", "cpio", "x.cpio", "cd src && find . | cpio -o -H odc > ../x.cpio",
     ArchiveKind::kCpio, true, false},
    {"cpio binary", "cpio", "x.cpio", "cd src && find . | cpio -o -H bin > ../x.cpio",
     ArchiveKind::kCpio, true, false},
    {"deb built by dpkg-deb", "dpkg-deb", "x.deb",
     "mkdir -p pkg/DEBIAN && cp -a src/. pkg/ && printf 'Package: x\\nVersion: 1\\n"
     "Architecture: all\\nMaintainer: T <t@example.org>\\nDescription: x\\n' "
     "> pkg/DEBIAN/control && dpkg-deb --build pkg x.deb",
     ArchiveKind::kDeb, true, false},
    {"rpm built by rpmbuild", "rpmbuild", "x.rpm",
     "printf 'Name: x\\nVersion: 1\\nRelease: 1\\nSummary: x\\nLicense: MIT\\nBuildArch: "
     "noarch\\n%%description\\nx\\n%%install\\ncp -a %%{_sourcedir}/src/. "
     "%%{buildroot}/\\n%%files\\n/*\\n' > package.rpmbuild && rpmbuild -bb --quiet "
     "--define \"_topdir $PWD/top\" --define \"_sourcedir $PWD\" --define \"_rpmdir $PWD\" "
     "--define '_build_id_links none' --define '__os_install_post %{nil}' package.rpmbuild && "
     "mv noarch/x-1-1.noarch.rpm x.rpm",
     ArchiveKind::kRpm, true, false},
};

class ToolMade : public ::testing::TestWithParam<ToolCase> {
 protected:
  void SetUp() override {
    const ToolCase& c = GetParam();
    const std::string tool =
        std::string_view(c.tool) == "7-Zip" ? FirstTool({"7zz", "7z"}) : std::string(c.tool);
    if (tool.empty() || !HaveTool(tool)) GTEST_SKIP() << c.tool << " is not installed";
    for (const std::string& f : kFiles) dir_.Write("src/" + f, "text of " + f + "\n");
    for (const std::string& f : kEmptyFolders) dir_.MakeFolder("src/" + f);
    for (const std::string& f : kAsciiFiles) dir_.Write("ascii/" + f, "text\n");
    ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "' && SEVENZIP=" + tool + " && (" + c.command +
                         ") >/dev/null 2>&1"),
              0)
        << c.command;
    path_ = dir_.Path() + "/" + c.archive;
  }

  TempDir dir_;
  std::string path_;
};

TEST_P(ToolMade, ListsExactlyTheFilesAndTheFoldersStoredAndImplied) {
  const ToolCase& c = GetParam();
  EXPECT_EQ(DetectArchiveKind(path_), c.kind);
  QuietHooks hooks;
  const ArchiveScan files = ListArchiveMatches("*", path_, false, hooks);
  const ArchiveScan folders = ListArchiveMatches("*", path_, true, hooks);
  EXPECT_EQ(files.failure, FailureKind::kNone);
  const std::vector<std::string>& tree = c.asciiOnly ? kAsciiFiles : kFiles;
  EXPECT_EQ(AsSet(files.matches, c.asciiOnly), FileSet(tree));
  EXPECT_EQ(files.matches.size(), tree.size()) << "a file was listed twice";
  EXPECT_EQ(AsSet(folders.matches, c.asciiOnly),
            FolderSet(tree, c.emptyFolders ? kEmptyFolders : std::vector<std::string>{}));
  EXPECT_EQ(ListingFault(files.matches, folders.matches, 1U << 30), "");

  // The pattern filters by the last component, ignoring the case of ASCII letters.
  const ArchiveScan text = ListArchiveMatches("*.TXT", path_, false, hooks);
  for (const std::string& hit : text.matches) {
    EXPECT_TRUE(AsciiLowered(hit).ends_with(".txt")) << hit;
  }
  EXPECT_EQ(text.matches.size(), c.asciiOnly ? 2U : 4U);
}

// Cut short and with damaged bytes, an archive gives well-formed lists of names it really holds,
// and the reader always returns.
TEST_P(ToolMade, DamagedCopiesListOnlyWhatTheyHold) {
  const ToolCase& c = GetParam();
  const std::string bytes = ReadFile(path_);
  const ReaderFn reader = ReaderOf(c.kind);
  const NameGlobMatcher everything("*");
  MemoryFile memory;
  QuietHooks hooks;
  const ArchiveFile whole = memory.Open(bytes);
  const std::set<std::string> allFiles =
      AsSet(reader(whole, everything, false, hooks, DefaultNameEncoding()).matches);
  const std::set<std::string> allFolders =
      AsSet(reader(whole, everything, true, hooks, DefaultNameEncoding()).matches);
  const bool compressed =
      c.kind == ArchiveKind::kDeb || c.kind == ArchiveKind::kRpm ||
      (c.kind == ArchiveKind::kTar && !std::string_view(c.archive).ends_with(".tar"));
  const auto check = [&](const std::string& damaged, const std::string& what) {
    const ArchiveFile file = memory.Open(damaged);
    const MatchList files = reader(file, everything, false, hooks, DefaultNameEncoding()).matches;
    const MatchList folders = reader(file, everything, true, hooks, DefaultNameEncoding()).matches;
    ASSERT_EQ(ListingFault(files, folders, damaged.size()), "") << what;
    // A cpio header has no checksum: a damaged byte of a name is another name, read as stored.
    // A compressed stream's check comes at its end, after the names: a damaged byte can inflate
    // to another name whose tar header sum still adds up (seen: "Guide.TXT" as "Guid cdXT").
    const bool unchecked = c.kind == ArchiveKind::kCpio || compressed;
    const bool nameDamageShows = !unchecked || what.starts_with("cut");
    for (const std::string& f : files) {
      if (nameDamageShows) {
        ASSERT_EQ(allFiles.count(f), 1U) << what << ": " << f;
      }
    }
  };
  constexpr std::size_t kPoints = 48;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const std::size_t at = bytes.size() * i / kPoints;
    check(bytes.substr(0, at), "cut at " + std::to_string(at));
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    check(damaged, "byte " + std::to_string(at) + " damaged");
  }
  EXPECT_FALSE(allFolders.empty());
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolMade, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Libarchive, SevenZipWithEncryptedHeadersSaysSo) {
  const std::string sevenZip = FirstTool({"7zz", "7z"});
  if (sevenZip.empty()) GTEST_SKIP() << "7-Zip is not installed";
  TempDir dir;
  dir.Write("src/secret.txt", "x");
  ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/src' && " + sevenZip +
                       " a -bd -psecret -mhe=on ../x.7z . >/dev/null 2>&1"),
            0);
  QuietHooks hooks;
  const ArchiveScan scan = ListArchiveMatches("*", dir.Path() + "/x.7z", false, hooks);
  EXPECT_EQ(scan.kind, ArchiveKind::k7z);
  EXPECT_TRUE(scan.matches.empty());
  EXPECT_EQ(scan.failure, FailureKind::kEncryptedHeaders);
}

// A tar made on a system whose names were in the legacy Chinese code page: its bytes are not
// UTF-8 and the format says nothing of them, so they take the readers' shared legacy decoding.
TEST(Libarchive, LegacyTarNamesTakeTheSharedLegacyDecoding) {
  const std::string raw = "\xB1\xA8\xB8\xE6.txt";
  MemoryFile memory;
  const ArchiveFile file = memory.Open(tar::Build({tar::File("ok.txt"), tar::File(raw)}));
  QuietHooks hooks;
  const MatchList files =
      ReaderOf(ArchiveKind::kTar)(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding())
          .matches;
  EXPECT_EQ(files, MatchList({"ok.txt", DecodeName(raw)}));
  EXPECT_TRUE(IsValidUtf8(files[1]));
}

// A tar says nothing of its names' code page: the page the user chose rereads names that happen
// to be valid UTF-8 too (表 in EUC-JP, C9 BD, is U+027D in UTF-8).
TEST(Libarchive, ChosenPageRereadsTarNamesThatAreValidUtf8) {
  MemoryFile memory;
  const ArchiveFile file = memory.Open(tar::Build({tar::File("\xC9\xBD.txt")}));
  QuietHooks hooks;
  const ReaderFn reader = ReaderOf(ArchiveKind::kTar);
  EXPECT_EQ(reader(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding()).matches,
            MatchList({"\xC9\xBD.txt"}));
  const std::optional<NameEncoding> eucJp = NameEncoding::Chosen("EUC-JP");
  ASSERT_TRUE(eucJp.has_value());
  EXPECT_EQ(reader(file, NameGlobMatcher("表*"), false, hooks, *eucJp).matches,
            MatchList({"表.txt"}));
}

// "." components are the archive's root, not a folder: "./a/b" is a\b, and "./" is no entry.
TEST(Libarchive, DotComponentsAreDropped) {
  MemoryFile memory;
  const ArchiveFile file =
      memory.Open(tar::Build({tar::Folder("."), tar::File("./top.txt"), tar::File("./a/./b.txt"),
                              tar::Folder("./a/c/.")}));
  QuietHooks hooks;
  const ReaderFn reader = ReaderOf(ArchiveKind::kTar);
  EXPECT_EQ(reader(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding()).matches,
            MatchList({"top.txt", "a\\b.txt"}));
  EXPECT_EQ(reader(file, NameGlobMatcher("*"), true, hooks, DefaultNameEncoding()).matches,
            MatchList({"a", "a\\c"}));
}

// A start header whose catalogue would lie past the end of the file: libarchive sets aside room
// for the length it claims before reading, 20 GB for the fuzzer's 78 bytes. It is refused first.
TEST(Libarchive, SevenZipStartHeaderClaimingMoreThanTheFileIsRefused) {
  const std::string signature("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  const auto startHeader = [&](std::uint64_t offset, std::uint64_t size) {
    std::string header = signature + std::string(4, '\0');
    for (const std::uint64_t v : {offset, size}) {
      for (int i = 0; i < 8; ++i) header += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return header + std::string(4, '\0') + std::string(46, 'x');
  };
  MemoryFile memory;
  for (const auto& [offset, size] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 23624417281ULL}, {1ULL << 40, 10}, {40, 7}, {~0ULL, 2}}) {
    const ArchiveFile file = memory.Open(startHeader(offset, size));
    QuietHooks hooks;
    const ReadOutcome outcome =
        ReaderOf(ArchiveKind::k7z)(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
    EXPECT_TRUE(outcome.matches.empty());
    EXPECT_EQ(outcome.problem, FailureKind::kDamaged) << offset << " " << size;
  }
}

// A tar cut short lists the entries before the cut and says that it is damaged; the same tar
// whole has nothing to say. (libarchive hands on what it decompressed a block of 64 KiB at a
// time, so the cut lies well after the headers.)
TEST(Libarchive, TruncatedTarListsWhatPrecedesTheCutAndSaysItIsDamaged) {
  const std::string whole = tar::Gzip(tar::Build(
      {tar::File("a.txt"), tar::File("b.bin", std::string(400000, 'b')), tar::File("c.txt")}));
  MemoryFile memory;
  QuietHooks hooks;
  const ReaderFn reader = ReaderOf(ArchiveKind::kTar);
  const ReadOutcome sound =
      reader(memory.Open(whole), NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
  EXPECT_EQ(sound.matches, MatchList({"a.txt", "b.bin", "c.txt"}));
  EXPECT_EQ(sound.problem, FailureKind::kNone);
  const ReadOutcome cut = reader(memory.Open(whole.substr(0, whole.size() / 2)),
                                 NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
  EXPECT_EQ(cut.matches, MatchList({"a.txt", "b.bin"}));
  EXPECT_EQ(cut.problem, FailureKind::kDamaged);
}

// Many megabytes of one entry, stored in a gzip stream: listing them means decompressing them.
std::string BigGzippedTar() {
  std::string noise(4 << 20, '\0');
  std::uint64_t x = 88172645463325252ULL;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x & 0xFF);
  }
  return tar::Gzip(tar::Build({tar::File("big.bin", noise), tar::File("after.txt")}));
}

// The abort flag is polled between the blocks of a stream, not only between entries.
TEST(Libarchive, AbortStopsACompressedTarInsideOneLongEntry) {
  MemoryFile memory;
  const ArchiveFile file = memory.Open(BigGzippedTar());
  const ReaderFn reader = ReaderOf(ArchiveKind::kTar);
  AbortAfterPumps endless(1 << 30);
  EXPECT_EQ(reader(file, NameGlobMatcher("*"), false, endless, DefaultNameEncoding()).matches,
            MatchList({"big.bin", "after.txt"}));
  // A pump for every block read, and blocks of at most 256 KiB.
  EXPECT_GE(endless.Pumps(), 16);

  AbortAfterPumps early(8);
  const ReadOutcome cut = reader(file, NameGlobMatcher("*"), false, early, DefaultNameEncoding());
  EXPECT_EQ(cut.matches, MatchList({"big.bin"}));
  EXPECT_EQ(cut.problem, FailureKind::kNone) << "an abort is no failure of the archive";
  EXPECT_EQ(early.Pumps(), 9);
}

class ProgressRecorder : public QuietHooks {
 public:
  void Progress(std::uint64_t done, std::uint64_t total) override {
    calls.emplace_back(done, total);
  }
  void Status(const StatusEvent& event) override { statuses.push_back(Describe(event)); }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  std::vector<std::string> statuses;
};

TEST(Libarchive, CompressedTarReportsItsProgressAndTheWalkShowsIt) {
  TempDir dir;
  const std::string bytes = BigGzippedTar();
  const std::string path = dir.Write("tree/big.tar.gz", bytes);
  {
    MemoryFile memory;
    const ArchiveFile file = memory.Open(bytes);
    ProgressRecorder hooks;
    ReaderOf(ArchiveKind::kTar)(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
    ASSERT_GE(hooks.calls.size(), 16U);
    for (std::size_t i = 0; i < hooks.calls.size(); ++i) {
      EXPECT_EQ(hooks.calls[i].second, bytes.size());
      EXPECT_LE(hooks.calls[i].first, bytes.size());
      if (i > 0) {
        EXPECT_GE(hooks.calls[i].first, hooks.calls[i - 1].first);
      }
    }
    EXPECT_GT(hooks.calls.back().first, bytes.size() * 9 / 10);
  }
  ProgressRecorder hooks;
  SearchSettings settings;
  settings.startFolder = dir.Path() + "/tree";
  settings.namePattern = "*";
  settings.archivePatterns = CandidatePatterns(std::vector<ArchiveKind>{ArchiveKind::kTar});
  SearchCounters counters;
  SearchFolder(settings, hooks, counters);
  const std::string prefix = "scanning  " + path + "  ";
  std::vector<std::string> shown;
  for (const std::string& s : hooks.statuses) {
    if (s.starts_with(prefix)) shown.push_back(s.substr(prefix.size()));
  }
  ASSERT_GE(shown.size(), 10U) << "one status text for each percent reached";
  EXPECT_EQ(shown.front(), "1%");
  EXPECT_EQ(hooks.statuses.front(), "scanning  " + path);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
    return std::stoi(a) < std::stoi(b);
  }));
}

// libarchive's names come out as UTF-8 only under a UTF-8 locale, which the reader sets on its
// own thread for its own calls: the hooks, and the caller afterwards, see the caller's locale.
class LocaleWatcher : public QuietHooks {
 public:
  void Pump() override {
    ++pumps;
    if (::uselocale(static_cast<locale_t>(nullptr)) != LC_GLOBAL_LOCALE) ++pumpsUnderOtherLocale;
  }
  int pumps = 0;
  int pumpsUnderOtherLocale = 0;
};

TEST(Libarchive, HooksAndCallerKeepTheirLocale) {
  MemoryFile memory;
  const ArchiveFile file = memory.Open(BigGzippedTar());
  LocaleWatcher hooks;
  ASSERT_EQ(::uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
  ReaderOf(ArchiveKind::kTar)(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
  EXPECT_GT(hooks.pumps, 0);
  EXPECT_EQ(hooks.pumpsUnderOtherLocale, 0);
  EXPECT_EQ(::uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
}

// Anything that is not an archive of the kind, through the reader directly: no entries, a
// reason, no crash.
TEST(Libarchive, WhatIsNotAnArchiveGivesAReason) {
  MemoryFile memory;
  for (const ArchiveKind kind :
       {ArchiveKind::k7z, ArchiveKind::kTar, ArchiveKind::kIso, ArchiveKind::kLzh,
        ArchiveKind::kCpio, ArchiveKind::kXar, ArchiveKind::kRpm, ArchiveKind::kDeb}) {
    for (const std::string& bytes :
         {std::string(), std::string("plain text, not an archive\n"), std::string(70000, 'x'),
          tar::Gzip("gzip around no tar at all")}) {
      const ArchiveFile file = memory.Open(bytes);
      QuietHooks hooks;
      const ReadOutcome outcome =
          ReaderOf(kind)(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
      EXPECT_TRUE(outcome.matches.empty());
      EXPECT_NE(outcome.problem, FailureKind::kNone)
          << FindKind(kind)->name << " of " << bytes.size() << " bytes";
    }
  }
}

TEST(LibarchiveCorpus, SevenZipArchivesListTheirExpectedEntries) {
  CorpusRules rules;
  rules.divergences = {
      {"7z/sharpcompress__7Zip.Filters.7z",
       {},
       "libarchive 3.6 rejects the ARM64 and RISC-V filters of its folders (bsdtar too): the "
       "archive is reported as unreadable"},
  };
  CheckCorpusFolder("7z", SevenZipThroughLibarchive, rules);
}

TEST(LibarchiveCorpus, TarArchivesListTheirExpectedEntries) {
  CorpusRules rules;
  rules.divergences = {
      {"tar/libarchive__test_read_format_tar_empty_with_gnulabel.tar",
       {},
       "a GNU volume label names the archive, not a file in it (bsdtar does not list it either)"},
      {"tar/libarchive__test_compat_solaris_tar_acl.tar",
       {"file-with-posix-acls", "dir-with-posix-acls/", "file-with-nfsv4-acls",
        "dir-with-nfsv4-acls/"},
       "a Solaris ACL is a header of its own before its file's, which GNU tar and Python list "
       "as a second entry of the same name; it belongs to the one file"},
  };
  rules.chosenPages = {
      {"tar/libarchive__test_read_format_ustar_filename_eucjp.tar.Z", "EUC-JP",
       "three kanji and no kana, which GBK reads as well (漢字 is 戳机 there), and 表 (C9 BD) "
       "is valid UTF-8 too: detection can't tell"},
  };
  CheckCorpusFolder("tar", ReaderOf(ArchiveKind::kTar), rules);
}

TEST(LibarchiveCorpus, IsoImagesListTheirExpectedEntries) {
  CorpusRules rules;
  rules.anyOrder = true;
  CheckCorpusFolder("iso", ReaderOf(ArchiveKind::kIso), rules);
}

TEST(LibarchiveCorpus, LzhArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("lha", ReaderOf(ArchiveKind::kLzh));
}

TEST(LibarchiveCorpus, CpioArchivesListTheirExpectedEntries) {
  CheckCorpusFolder("cpio", ReaderOf(ArchiveKind::kCpio));
}

TEST(LibarchiveCorpus, XarArchivesListTheirExpectedEntries) {
  CorpusRules rules;
  rules.divergences = {
      {"xar/libarchive__test_read_format_xar_doublelink.xar",
       {},
       "its table of contents gives a file two types, which libarchive 3.6 never finishes "
       "(bsdtar does not either): the archive is refused as unreadable"},
      {"xar/libarchive__test_read_format_xar_duplicate_filename_node.xar",
       {"FileFile"},
       "a file with two name elements: libarchive joins them, as bsdtar shows"},
  };
  CheckCorpusFolder("xar", ReaderOf(ArchiveKind::kXar), rules);
}

}  // namespace
}  // namespace orvalen::test
