// LZH names in their archive's code page, Debian packages as dpkg-deb lists them and with their
// control archive in a nested search, and damaged LZH and packages that still list what they
// hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extract/extract.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "search/archive.h"
#include "tests/lzh_builder.h"
#include "tests/support/listing_checks.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_support.h"

#include <zlib.h>

namespace orvalen::test {
namespace {

ReaderFn Lzh() {
  return FindKind(ArchiveKind::kLzh)->reader;
}

MatchList ListBytes(ReaderFn reader, const std::string& bytes, bool folders,
                    const NameEncoding& encoding = DefaultNameEncoding()) {
  MemoryFile memory;
  const ArchiveFile file = memory.Open(bytes);
  QuietHooks hooks;
  return reader(file, NameGlobMatcher("*"), folders, hooks, encoding).matches;
}

// Japanese names as a Japanese system writes them: Shift_JIS, with no word of it in the header.
const std::string kReport = "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.txt";  // 報告書.txt
const std::string kManual =
    "\xE5\x8F\x96\xE6\x89\xB1\xE8\xAA\xAC\xE6\x98\x8E\xE6\x9B\xB8.doc";  // 取扱説明書.doc
const std::string kFolder = "\xE8\xB3\x87\xE6\x96\x99";                  // 資料
const std::string kSoftware = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";    // ソフト

std::string Sjis(const std::string& utf8) {
  const std::string bytes = EncodedIn(utf8, "CP932");
  EXPECT_FALSE(bytes.empty()) << "iconv has no CP932";
  return bytes;
}

struct LzhCase {
  const char* name;
  std::string archive;
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

std::vector<LzhCase> LzhCases() {
  const std::string ff(1, '\xFF');
  return {
      {"level 0, Shift_JIS names, \\ between folders",
       LzhBuilder()
           .Level0(Sjis(kReport))
           .Level0(Sjis(kFolder) + "\\" + Sjis(kManual))
           .Level0(Sjis(kFolder) + "\\" + Sjis(kSoftware) + "\\setup.exe")
           .Archive(),
       {kReport, kFolder + "\\" + kManual, kFolder + "\\" + kSoftware + "\\setup.exe"},
       {kFolder, kFolder + "\\" + kSoftware}},
      {"level 1, Shift_JIS names",
       LzhBuilder().Level1(Sjis(kReport)).Level1(Sjis(kManual)).Archive(),
       {kReport, kManual},
       {}},
      {"level 2, Shift_JIS names in the name and folder headers, a stored folder",
       LzhBuilder()
           .Level2({{kLzhExtDirectory, Sjis(kFolder) + ff}}, "", true)
           .Level2({{kLzhExtDirectory, Sjis(kFolder) + ff}, {kLzhExtFileName, Sjis(kReport)}})
           .Level2({{kLzhExtFileName, Sjis(kManual)}})
           .Archive(),
       {kFolder + "\\" + kReport, kManual},
       {kFolder}},
      // The header's statement wins over detection: here a code page, there a UTF-16 name.
      {"level 2, UTF-8 names stated by the code page header",
       LzhBuilder()
           .Level2({{kLzhExtCodePage, Bytes().U32(65001).Str()}, {kLzhExtFileName, kReport}})
           .Level2({{kLzhExtCodePage, Bytes().U32(65001).Str()}, {kLzhExtFileName, kManual}})
           .Archive(),
       {kReport, kManual},
       {}},
      {"level 2, a UTF-16 name beside a Shift_JIS one",
       LzhBuilder()
           .Level2({{kLzhExtFileName, Sjis(kReport)},
                    {kLzhExtUtf16FileName, EncodedIn(kReport, "UTF-16LE")}})
           .Level2({{kLzhExtFileName, Sjis(kManual)}})
           .Archive(),
       {kReport, kManual},
       {}},
  };
}

TEST(Lzh, ShiftJisNamesAreDecodedWithTheArchivesCodePage) {
  for (const LzhCase& c : LzhCases()) {
    EXPECT_EQ(std::vector<std::string>(ListBytes(Lzh(), c.archive, false)), c.files) << c.name;
    const MatchList folders = ListBytes(Lzh(), c.archive, true);
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()),
              std::set<std::string>(c.folders.begin(), c.folders.end()))
        << c.name;
  }
}

// A hit's details: its size, its time (DOS time at level 0, Unix time at level 2), its method.
TEST(Lzh, HitsCarryTheirDetails) {
  const std::string archive = LzhBuilder()
                                  .Level0("dos.txt", "twelve bytes")
                                  .Level2({{kLzhExtFileName, "unix.txt"}}, "four")
                                  .Archive();
  MemoryFile memory;
  const ArchiveFile file = memory.Open(archive);
  QuietHooks hooks;
  const MatchList hits =
      Lzh()(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding()).matches;
  ASSERT_EQ(hits.size(), 2U);
  EXPECT_EQ(hits.Details(0).size, 12U);
  EXPECT_EQ(hits.Details(1).size, 4U);
  EXPECT_EQ(hits.Details(1).modified, 1300000000);
  EXPECT_TRUE(hits.Details(0).HasModified());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    ASSERT_NE(hits.Details(i).method, nullptr);
    EXPECT_STREQ(hits.Details(i).method, "-lh0-");
  }
}

TEST(Lzh, AChosenCodePageReadsTheStoredBytes) {
  const std::string archive = LzhBuilder().Level0(Sjis(kReport)).Archive();
  const std::optional<NameEncoding> gbk = NameEncoding::Chosen("GB18030");
  ASSERT_TRUE(gbk);
  EXPECT_EQ(ListBytes(Lzh(), archive, false, *gbk).front(),
            DecodeWithCodePage(Sjis(kReport), "GB18030"));
  const std::optional<NameEncoding> sjis = NameEncoding::Chosen("CP932");
  ASSERT_TRUE(sjis);
  EXPECT_EQ(ListBytes(Lzh(), archive, false, *sjis).front(), kReport);
}

// Cut anywhere, with garbage after the first header, the listing holds whole names only, of
// entries the archive has, and the reader returns.
TEST(Lzh, DamagedArchivesListWhatCanBeRead) {
  const LzhCase whole = LzhCases()[2];
  const std::set<std::string> files(whole.files.begin(), whole.files.end());
  for (std::size_t at = 0; at <= whole.archive.size(); ++at) {
    const std::string cut = whole.archive.substr(0, at);
    const MatchList listed = ListBytes(Lzh(), cut, false);
    ASSERT_EQ(ListingFault(listed, ListBytes(Lzh(), cut, true), cut.size()), "") << at;
    for (const std::string& f : listed) EXPECT_EQ(files.count(f), 1U) << "cut at " << at;
  }
  const std::string first = LzhBuilder().Level1(Sjis(kReport)).Entries();
  const std::string garbage = first + std::string(300, '\x5A');
  EXPECT_EQ(std::vector<std::string>(ListBytes(Lzh(), garbage, false)),
            std::vector<std::string>({kReport}));
}

// An LZH hit with a Shift_JIS name is found again by the name the search listed it under.
TEST(Lzh, AHitWithALegacyNameIsExtracted) {
  TempDir dir;
  const std::string archive =
      dir.Write("a.lzh", LzhBuilder()
                             .Level0(Sjis(kFolder) + "\\" + Sjis(kReport), "report\n")
                             .Level2({{kLzhExtFileName, Sjis(kManual)}}, "manual\n")
                             .Archive());
  ExtractOptions options;
  options.decodeName = LegacyNameDecoder("CP932");
  const std::string destination = dir.MakeFolder("out");
  const std::vector<ExtractOutcome> outcomes =
      ExtractEntries(archive, {kFolder + "\\" + kReport, kManual}, destination, options);
  ASSERT_EQ(outcomes.size(), 2U);
  for (const ExtractOutcome& o : outcomes) {
    EXPECT_EQ(o.status, ExtractStatus::kExtracted) << o.entry << ": " << static_cast<int>(o.reason);
  }
  EXPECT_EQ(ReadFile(destination + "/" + kFolder + "/" + kReport), "report\n");
  EXPECT_EQ(ReadFile(destination + "/" + kManual), "manual\n");
}

// Two packages made by dpkg-deb, in a folder.
class DebianPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
    Package("libc6", {"usr/lib/x86_64-linux-gnu/libc.so.6", "usr/lib/x86_64-linux-gnu/libm.so.6",
                      "usr/share/doc/libc6/copyright"});
    Package("libc-dev", {"usr/lib/x86_64-linux-gnu/libc.so", "usr/include/stdio.h",
                         "usr/share/doc/libc-dev/libc.so.txt"});
  }

  void Package(const std::string& name, const std::vector<std::string>& files) {
    const std::string root = "build/" + name;
    for (const std::string& f : files) dir_.Write(root + "/" + f, "contents of " + f + "\n");
    dir_.Write(root + "/DEBIAN/control", "Package: " + name +
                                             "\nVersion: 1.0\nArchitecture: all\nMaintainer: T "
                                             "<t@example.org>\nDescription: test\n");
    ASSERT_EQ(RunCommand("cd '" + dir_.Path() + "' && mkdir -p debs && dpkg-deb --build " + root +
                         " debs/" + name + ".deb >/dev/null 2>&1"),
              0);
  }

  std::vector<std::string> Lines(const std::string& command) {
    const std::string out = dir_.Path() + "/out.txt";
    EXPECT_EQ(RunCommand("cd '" + dir_.Path() + "' && " + command + " >'" + out + "' 2>&1"), 0)
        << command;
    return ReadLines(out);
  }

  TempDir dir_;
};

// What dpkg-deb -c lists of the package's files whose names match, as the readers give paths.
TEST_F(DebianPackages, OrvalenFindAnswersLikeDpkgDebList) {
  std::set<std::string> expected;
  for (const std::string package : {"debs/libc-dev.deb", "debs/libc6.deb"}) {
    for (const std::string& line : Lines("dpkg-deb -c " + package)) {
      std::string path = line.substr(line.rfind(' ') + 1);
      if (path.ends_with('/')) continue;
      if (path.starts_with("./")) path = path.substr(2);
      const std::string name = path.substr(path.rfind('/') + 1);
      if (!name.starts_with("libc.so")) continue;
      std::replace(path.begin(), path.end(), '/', '\\');
      expected.insert("./" + package + "\t" + path);
    }
  }
  ASSERT_EQ(expected.size(), 3U);
  const std::vector<std::string> found = Lines(ORVALEN_FIND " -k deb 'libc.so*' .");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
  EXPECT_EQ(found.size(), expected.size());
}

// The control files are the package's own only as entries of its control archive, and only
// when the search looks into archives inside archives.
TEST_F(DebianPackages, ControlFilesOnlyInANestedSearch) {
  EXPECT_EQ(Lines(ORVALEN_FIND " -k deb control debs || true"), std::vector<std::string>{});
  const std::vector<std::string> nested = Lines(ORVALEN_FIND " --nested -k deb control debs");
  std::set<std::string> entries;
  for (const std::string& line : nested) entries.insert(line.substr(line.find('\t') + 1));
  EXPECT_EQ(nested.size(), 2U);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_TRUE(entries.begin()->starts_with("control.tar.")) << *entries.begin();
  EXPECT_TRUE(entries.begin()->ends_with("\\\\control")) << *entries.begin();
}

// A hit of a package is extracted from its data archive, by the path the search listed.
TEST_F(DebianPackages, AHitIsExtractedFromTheDataArchive) {
  const std::string destination = dir_.MakeFolder("out");
  const std::vector<ExtractOutcome> outcomes = ExtractEntries(
      dir_.Path() + "/debs/libc6.deb", {"usr\\lib\\x86_64-linux-gnu\\libc.so.6"}, destination);
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].status, ExtractStatus::kExtracted) << static_cast<int>(outcomes[0].reason);
  EXPECT_EQ(ReadFile(destination + "/usr/lib/x86_64-linux-gnu/libc.so.6"),
            "contents of usr/lib/x86_64-linux-gnu/libc.so.6\n");
}

// A package cut short or with garbage after its signature: what can be read, and no crash.
TEST_F(DebianPackages, DamagedPackagesListWhatCanBeRead) {
  const std::string bytes = ReadFile(dir_.Path() + "/debs/libc6.deb");
  const ReaderFn reader = FindKind(ArchiveKind::kDeb)->reader;
  const MatchList all = ListBytes(reader, bytes, false);
  ASSERT_EQ(all.size(), 3U);
  const std::set<std::string> files(all.begin(), all.end());
  for (std::size_t i = 0; i <= 64; ++i) {
    const std::size_t at = bytes.size() * i / 64;
    const std::string cut = bytes.substr(0, at);
    const MatchList listed = ListBytes(reader, cut, false);
    ASSERT_EQ(ListingFault(listed, ListBytes(reader, cut, true), cut.size()), "") << at;
    for (const std::string& f : listed) EXPECT_EQ(files.count(f), 1U) << f;
  }
  const std::string garbage = "!<arch>\ndebian-binary   " + std::string(4000, '\x7F');
  EXPECT_TRUE(ListBytes(reader, garbage, false).empty());
}

// A XAR archive: its header, its table of contents deflated, no heap (the files are empty).
std::string BuildXar(const std::string& files) {
  const std::string toc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xar><toc>" + files + "</toc></xar>\n";
  uLongf packedSize = compressBound(static_cast<uLong>(toc.size()));
  std::string packed(packedSize, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                     reinterpret_cast<const Bytef*>(toc.data()), static_cast<uLong>(toc.size())),
            Z_OK);
  packed.resize(packedSize);
  const auto bigEndian = [](std::uint64_t value, int width) {
    std::string out;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
      out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
  };
  // Magic, header size, version, the table's packed and plain lengths, no checksum.
  const std::string header = "xar!" + bigEndian(28, 2) + bigEndian(1, 2) +
                             bigEndian(packed.size(), 8) + bigEndian(toc.size(), 8) +
                             bigEndian(0, 4);
  return header + packed;
}

std::string XarFile(int id, const std::string& name, const std::string& type,
                    const std::string& inside = "") {
  return "<file id=\"" + std::to_string(id) + "\"><name>" + name + "</name>" + type + inside +
         "</file>";
}

// libarchive 3.6 never finishes a table of contents that gives a file two types (as hard links):
// such a file is refused with the reason, at once, and a sound one is listed.
TEST(Xar, ATableOfContentsThatWouldNeverFinishIsRefused) {
  const ReaderFn reader = FindKind(ArchiveKind::kXar)->reader;
  const std::string sound = BuildXar(
      XarFile(1, "docs", "<type>directory</type>", XarFile(2, "readme.txt", "<type>file</type>")) +
      XarFile(3, "setup.sh", "<type>file</type>"));
  EXPECT_EQ(std::vector<std::string>(ListBytes(reader, sound, false)),
            std::vector<std::string>({"docs\\readme.txt", "setup.sh"}));
  EXPECT_EQ(std::vector<std::string>(ListBytes(reader, sound, true)),
            std::vector<std::string>({"docs"}));

  const std::string twoLinks = "<type link=\"original\">hardlink</type>";
  const struct {
    const char* name;
    std::string xar;
  } hostile[] = {
      {"two types", BuildXar(XarFile(1, "a", twoLinks + twoLinks))},
      {"two types around a nested file",
       BuildXar(XarFile(1, "a", twoLinks, XarFile(2, "b", "<type>file</type>") + twoLinks))},
      {"entities", "xar!" + BuildXar("<!DOCTYPE x [<!ENTITY t \"<type>file</type>\">]>").substr(4)},
  };
  MemoryFile memory;
  for (const auto& c : hostile) {
    const ArchiveFile file = memory.Open(c.xar);
    QuietHooks hooks;
    const ReadOutcome outcome =
        reader(file, NameGlobMatcher("*"), false, hooks, DefaultNameEncoding());
    EXPECT_TRUE(outcome.matches.empty()) << c.name;
    EXPECT_NE(outcome.problem, FailureKind::kNone) << c.name;
    EXPECT_NE(LibarchiveHazard(file, LibarchiveFormat::kXar), FailureKind::kNone) << c.name;
  }
}

}  // namespace
}  // namespace orvalen::test
