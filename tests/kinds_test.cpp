// The table of kinds: the order the settings file relies on, identification by name and first
// bytes, the walk's candidates and the selector's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/archive.h"
#include "search/kinds.h"
#include "search/walk.h"
#include "tests/support/memory_file.h"
#include "tests/support/test_support.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

// FileType in an existing Orvalen.ini is the index in this order: the first four never move.
TEST(Kinds, FileTypeOrderKeepsTheFourFirst) {
  // Kind names are collected in table order, and the expected list fixes every position because
  // FileType stores an index into it.
  std::vector<std::string> names;
  for (const ArchiveKindInfo& kind : ArchiveKinds()) names.emplace_back(kind.name);
  EXPECT_EQ(names, std::vector<std::string>({"zip", "rar", "ace", "cab", "7z", "tar", "iso",
                                             "zipdoc", "lzh", "cpio", "xar", "rpm", "deb"}));
  for (const ArchiveKindInfo& kind : ArchiveKinds()) {
    // FindKind and KindFromName must both lead back to this same entry, so no kind or name appears
    // twice in the table.
    EXPECT_EQ(FindKind(kind.kind), &kind);
    EXPECT_EQ(KindFromName(kind.name), kind.kind);
    EXPECT_FALSE(kind.extensions.empty());
    for (std::string_view extension : kind.extensions) {
      EXPECT_TRUE(extension.starts_with('.')) << extension;
      // No extension may belong to two kinds: the name alone picks the reader.
      EXPECT_EQ(KindOfFileName("x" + std::string(extension)), kind.kind) << extension;
    }
  }
  // KindFromName ignores case and a leading dot.
  EXPECT_EQ(KindFromName(".ZIP"), ArchiveKind::kZip);
  // The kind named zipdoc is ArchiveKind::kZipFamily.
  EXPECT_EQ(KindFromName("ZipDoc"), ArchiveKind::kZipFamily);
  // 'all' is a selector item, not a kind, and a bare compression suffix names no kind.
  EXPECT_EQ(KindFromName("all"), std::nullopt);
  EXPECT_EQ(KindFromName("gz"), std::nullopt);
  // kNone has no entry in the table.
  EXPECT_EQ(FindKind(ArchiveKind::kNone), nullptr);
}

TEST(Kinds, TheSelectorsItems) {
  const int count = static_cast<int>(ArchiveKinds().size());
  // Items 0 to count-1 are one kind each, in table order; item count stands for all kinds;
  // anything outside that range gives an empty list.
  EXPECT_EQ(KindsOfFileType(0), std::vector<ArchiveKind>({ArchiveKind::kZip}));
  EXPECT_EQ(KindsOfFileType(3), std::vector<ArchiveKind>({ArchiveKind::kCab}));
  EXPECT_EQ(KindsOfFileType(4), std::vector<ArchiveKind>({ArchiveKind::k7z}));
  EXPECT_EQ(KindsOfFileType(count), AllArchiveKinds());
  EXPECT_EQ(KindsOfFileType(-1), std::vector<ArchiveKind>());
  EXPECT_EQ(KindsOfFileType(count + 1), std::vector<ArchiveKind>());
}

// Orvalen.ini's FileType: the first eight kinds and "all kinds" (8) keep their numbers, the kinds
// added after "all kinds" was 8 follow it, and every item comes back as its number.
TEST(Kinds, FileTypeNumbersOfSettingsFilesKeepTheirMeaning) {
  const int count = static_cast<int>(ArchiveKinds().size());
  // FileType 8 meant all kinds in older files and still maps to the item that covers all of them.
  EXPECT_EQ(KindsOfFileType(SelectorItemOfFileType(8)), AllArchiveKinds());
  EXPECT_EQ(KindsOfFileType(SelectorItemOfFileType(7)),
            std::vector<ArchiveKind>({ArchiveKind::kZipFamily}));
  // Above 8, FileType n names the kind at table index n-1: 9 gives lzh at index 8.
  EXPECT_EQ(KindsOfFileType(SelectorItemOfFileType(9)),
            std::vector<ArchiveKind>({ArchiveKind::kLzh}));
  // 13 gives deb, the last kind at index 12, so with 13 kinds the stored numbers run from 0 to 13.
  EXPECT_EQ(KindsOfFileType(SelectorItemOfFileType(13)),
            std::vector<ArchiveKind>({ArchiveKind::kDeb}));
  // The round trip covers -1 (no item) up to count (all kinds).
  for (int item = -1; item <= count; ++item) {
    EXPECT_EQ(SelectorItemOfFileType(FileTypeOfSelectorItem(item)), item) << item;
  }
  // count+1 is above the highest stored number, so it maps to no item.
  EXPECT_EQ(SelectorItemOfFileType(count + 1), -1);
  EXPECT_EQ(SelectorItemOfFileType(-2), -1);
  EXPECT_EQ(FileTypeOfSelectorItem(count + 1), -1);
}

TEST(Kinds, TheNameAlonePicksTheKind) {
  const struct {
    const char* name;
    ArchiveKind kind;
  } cases[] = {
      {"a.zip", ArchiveKind::kZip},        {"A.ZIP", ArchiveKind::kZip},
      {"x.zip.zip", ArchiveKind::kZip},    {"a.zipx", ArchiveKind::kNone},
      {"a.zip.bak", ArchiveKind::kNone},   {"dir.zip/file", ArchiveKind::kNone},
      {"a.7z", ArchiveKind::k7z},          {"a.7Z", ArchiveKind::k7z},
      {"a.7z.001", ArchiveKind::kNone},    {"a.tar", ArchiveKind::kTar},
      {"a.TAR.GZ", ArchiveKind::kTar},     {"a.Tgz", ArchiveKind::kTar},
      {"a.tar.bz2", ArchiveKind::kTar},    {"a.tbz", ArchiveKind::kTar},
      {"a.tar.xz", ArchiveKind::kTar},     {"a.tar.zst", ArchiveKind::kTar},
      {"a.tzst", ArchiveKind::kTar},       {"a.tar.lz", ArchiveKind::kTar},
      {"a.tar.lzma", ArchiveKind::kTar},   {"a.tar.Z", ArchiveKind::kTar},
      {"a.tar.z", ArchiveKind::kTar},      {"a.gz", ArchiveKind::kNone},
      {"a.tar.lz4", ArchiveKind::kTar},    {"a.TLZ4", ArchiveKind::kTar},
      {"a.lz4", ArchiveKind::kNone},       {"a.tlz", ArchiveKind::kTar},
      {"a.xz", ArchiveKind::kNone},        {"a.iso", ArchiveKind::kIso},
      {"a.jar", ArchiveKind::kZipFamily},  {"Report.DOCX", ArchiveKind::kZipFamily},
      {"b.epub", ArchiveKind::kZipFamily}, {"w-1.0-py3-none-any.whl", ArchiveKind::kZipFamily},
      {"m.3mf", ArchiveKind::kZipFamily},  {"a.doc", ArchiveKind::kNone},
      {"a.rar", ArchiveKind::kRar},        {"a.cab", ArchiveKind::kCab},
      {"a.ace", ArchiveKind::kAce},        {"zip", ArchiveKind::kNone},
      {"a.lzh", ArchiveKind::kLzh},        {"A.LHA", ArchiveKind::kLzh},
      {"a.cpio", ArchiveKind::kCpio},      {"a.xar", ArchiveKind::kXar},
      {"Xcode.xip", ArchiveKind::kXar},    {"Install.pkg", ArchiveKind::kXar},
      {"a-1.0.rpm", ArchiveKind::kRpm},    {"libc6_2.36_amd64.deb", ArchiveKind::kDeb},
      {"a.lzs", ArchiveKind::kNone},       {"a.udeb", ArchiveKind::kNone},
  };
  // The last extension, or a listed double one such as .tar.gz, decides the kind, without regard
  // to case. A name that is only an extension, ends in a suffix such as .bak or .001, or has a
  // compression suffix without tar is no archive.
  for (const auto& c : cases) EXPECT_EQ(KindOfFileName(c.name), c.kind) << c.name;
}

std::string IsoImage() {
  // A blank image of 17 sectors of 2048 bytes; its only content is the identifier at the start of
  // the last sector, where the detection is expected to look.
  std::string image(17 * 2048, '\0');
  image.replace(16 * 2048, 6,
                "\x01"
                "CD001");
  return image;
}

std::string LzmaAloneHeader() {
  // Properties 0x5D, an 8 MiB dictionary, unknown size.
  return std::string("\x5D\x00\x00\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 14);
}

// The signature confirms what the name says; a kind is never guessed from the bytes alone.
TEST(Kinds, TheSignatureConfirmsTheName) {
  const std::string zip = BuildZip({ZipEntry("a.txt")});
  const std::string tarBytes = tar::Build({tar::File("a.txt")});
  std::string badChecksum = tarBytes;
  // Overwriting one character of the checksum field makes an otherwise valid header fail.
  badChecksum[tar::kChksum] = '7';
  const std::string sevenZip("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  // In these cases a zip-family name accepts the zip signature even after leading bytes, and a tar
  // name accepts an all-zero archive or any listed compressed form, whatever its extension says. A
  // cut-short signature, a bad checksum or another kind's bytes give kNone, and gzip bytes under
  // a.gz are still no archive because the name decides first.
  const struct {
    const char* name;
    std::string bytes;
    ArchiveKind kind;
  } cases[] = {
      {"a.docx", zip, ArchiveKind::kZipFamily},
      {"a.jar", "MZ stub" + zip, ArchiveKind::kZipFamily},
      {"a.docx", sevenZip, ArchiveKind::kNone},
      {"a.epub", "P", ArchiveKind::kNone},
      {"a.7z", sevenZip, ArchiveKind::k7z},
      {"a.7z", zip, ArchiveKind::kNone},
      {"a.7z", sevenZip.substr(0, 5), ArchiveKind::kNone},
      {"a.tar", tarBytes, ArchiveKind::kTar},
      {"empty.tar", std::string(10240, '\0'), ArchiveKind::kTar},
      {"a.tar", badChecksum, ArchiveKind::kNone},
      {"a.tar", tarBytes.substr(0, 511), ArchiveKind::kNone},
      {"a.tar", std::string(1024, 'x'), ArchiveKind::kNone},
      {"a.tar.gz", tar::Gzip(tarBytes), ArchiveKind::kTar},
      {"a.tar.xz", "BZh91AY&SY", ArchiveKind::kTar},  // renamed files keep their own signature
      {"a.tar.bz2", "BZh91AY&SY", ArchiveKind::kTar},
      {"a.tar.xz",
       std::string("\xFD"
                   "7zXZ\x00\x00",
                   7),
       ArchiveKind::kTar},
      {"a.tar.zst", "\x28\xB5\x2F\xFD\x04", ArchiveKind::kTar},
      {"a.tar.lz", "LZIP\x01", ArchiveKind::kTar},
      {"a.tar.Z", "\x1F\x9D\x90", ArchiveKind::kTar},
      {"a.tar.lz4", "\x04\x22\x4D\x18\x64\x40", ArchiveKind::kTar},
      {"a.tlz4", "\x04\x22\x4D\x17\x64\x40", ArchiveKind::kNone},
      {"a.tar.lzma", LzmaAloneHeader(), ArchiveKind::kTar},
      {"a.tar.lzma", "\xFF" + LzmaAloneHeader().substr(1), ArchiveKind::kNone},
      {"a.tgz", "plain text", ArchiveKind::kNone},
      {"a.iso", IsoImage(), ArchiveKind::kIso},
      {"a.iso", IsoImage().substr(0, 16 * 2048 + 4), ArchiveKind::kNone},
      {"a.iso", std::string(40000, '\0'), ArchiveKind::kNone},
      {"a.gz", tar::Gzip(tarBytes), ArchiveKind::kNone},
      {"a.lzh", "\x20\x5A-lh5-", ArchiveKind::kLzh},
      {"a.lha", "\x20\x5A-lz4-", ArchiveKind::kLzh},
      {"a.lzh", "\x20\x5A-lh5x", ArchiveKind::kNone},
      {"a.lzh", "-lh5-", ArchiveKind::kNone},
      {"a.cpio", "070701", ArchiveKind::kCpio},
      {"a.cpio", "070702", ArchiveKind::kCpio},
      {"a.cpio", "070707", ArchiveKind::kCpio},
      {"a.cpio", "\xC7\x71", ArchiveKind::kCpio},
      {"a.cpio", "\x71\xC7", ArchiveKind::kCpio},
      {"a.cpio", "070708", ArchiveKind::kNone},
      {"a.xar", "xar!\x01\x1C", ArchiveKind::kXar},
      {"a.xip", "xar!\x01\x1C", ArchiveKind::kXar},
      {"a.pkg", "xar!\x01\x1C", ArchiveKind::kXar},
      {"a.pkg", zip, ArchiveKind::kNone},  // other systems' .pkg files are no XAR
      {"a.rpm", "\xED\xAB\xEE\xDB\x03", ArchiveKind::kRpm},
      {"a.rpm", "\xED\xAB\xEE", ArchiveKind::kNone},
      {"a.deb", "!<arch>\ndebian-binary   ", ArchiveKind::kDeb},
      {"a.deb", "!<arch>\nlibfoo.o/      ", ArchiveKind::kNone},  // an ar library, no package
      {"a.deb", zip, ArchiveKind::kNone},
  };
  MemoryFile memory;
  for (const auto& c : cases) {
    const ArchiveFile file = memory.Open(c.bytes);
    // The byte count is printed so that the truncated cases can be told apart in a failure.
    EXPECT_EQ(DetectArchiveKind(file, c.name), c.kind) << c.name << " " << c.bytes.size();
  }
}

// The walk examines the files of the kinds chosen, and only those.
TEST(Kinds, TheWalkExaminesTheChosenKindsOnly) {
  // One file per case: a plain zip, a jar, a docx with an upper-case extension in a subfolder, a
  // tar, a tgz, a gzip tar named only .gz, and a text file.
  TempDir dir;
  const std::string zip = BuildZip({ZipEntry("in-zip.txt")});
  dir.Write("t/a.zip", zip);
  dir.Write("t/b.jar", BuildZip({ZipEntry("META-INF/MANIFEST.MF"), ZipEntry("in-jar.txt")}));
  dir.Write("t/sub/c.DOCX", BuildZip({ZipEntry("word/in-docx.txt")}));
  dir.Write("t/d.tar", tar::Build({tar::File("in-tar.txt")}));
  dir.Write("t/e.tgz", tar::Gzip(tar::Build({tar::File("in-tgz.txt")})));
  dir.Write("t/f.gz", tar::Gzip(tar::Build({tar::File("in-gz.txt")})));
  dir.Write("t/g.txt", "no archive");
  // Searches for *.txt using only the name patterns of the chosen kinds, and returns the sorted
  // entry names with the number of archives opened.
  const auto search = [&](std::vector<ArchiveKind> kinds) {
    // Keeps each result row's entry name and ignores the rest.
    class Rows : public QuietHooks {
     public:
      void Row(const std::shared_ptr<const ArchiveRecord>&, std::string_view entry,
               const EntryDetails&) override {
        found.emplace_back(entry);
      }
      std::vector<std::string> found;
    } rows;
    SearchSettings settings;
    settings.startFolder = dir.Path() + "/t";
    settings.namePattern = "*.txt";
    settings.archivePatterns = CandidatePatterns(kinds);
    SearchCounters counters;
    SearchFolder(settings, rows, counters);
    std::sort(rows.found.begin(), rows.found.end());
    return std::make_pair(rows.found, counters.archivesScanned);
  };
  using Found = std::pair<std::vector<std::string>, std::uint64_t>;
  // Only a.zip is opened: b.jar and c.DOCX hold zip bytes but belong to the other kind.
  EXPECT_EQ(search({ArchiveKind::kZip}), Found({"in-zip.txt"}, 1));
  // Entries in subfolders come back with backslash separators, and the jar's manifest is not
  // listed because it is not a .txt file.
  EXPECT_EQ(search({ArchiveKind::kZipFamily}), Found({"in-jar.txt", "word\\in-docx.txt"}, 2));
  // f.gz is never opened, so in-gz.txt appears in no search.
  EXPECT_EQ(search({ArchiveKind::kTar}), Found({"in-tar.txt", "in-tgz.txt"}, 2));
  // Exactly five archives are opened: g.txt and f.gz are skipped.
  EXPECT_EQ(
      search(AllArchiveKinds()),
      Found({"in-jar.txt", "in-tar.txt", "in-tgz.txt", "in-zip.txt", "word\\in-docx.txt"}, 5));
}

// Documents and packages made by zip as the programs that write them lay them out: found by
// their own names only, identified by the ZIP signature, listed by the ZIP reader.
TEST(Kinds, ZipMadeDocumentsAndPackagesAreTheirOwnKind) {
  // The files are built by the external zip tool, so without it there is nothing to check.
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  TempDir dir;
  const std::vector<std::string> docx = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                         "word/document.xml", "word/_rels/document.xml.rels"};
  const std::vector<std::string> jar = {"META-INF/MANIFEST.MF", "com/example/Main.class",
                                        "com/example/util/Text.class", "app.properties"};
  for (const std::string& f : docx) dir.Write("docx/" + f, "<xml/>");
  for (const std::string& f : jar) dir.Write("jar/" + f, "\xCA\xFE\xBA\xBE");
  dir.MakeFolder("t");
  // -nw: "[Content_Types]" is a name, not a wildcard.
  ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/docx' && zip -qrX -nw ../t/Report.docx " +
                       "'[Content_Types].xml' _rels docProps word"),
            0);
  // A jar is built like any zip, and its entries keep their folder paths.
  ASSERT_EQ(RunCommand("cd '" + dir.Path() + "/jar' && zip -qr ../t/app.jar META-INF com " +
                       "app.properties"),
            0);
  // Lists every file entry, or every folder when folders is true, and checks that the archive was
  // read as the zip family.
  const auto list = [&](const std::string& name, bool folders) {
    QuietHooks hooks;
    const ArchiveScan scan = ListArchiveMatches("*", dir.Path() + "/t/" + name, folders, hooks);
    EXPECT_EQ(scan.kind, ArchiveKind::kZipFamily) << name;
    std::vector<std::string> sorted = scan.matches;
    std::sort(sorted.begin(), sorted.end());
    return MatchList(sorted.begin(), sorted.end());
  };
  EXPECT_EQ(list("Report.docx", false),
            MatchList({"[Content_Types].xml", "_rels\\.rels", "docProps\\core.xml",
                       "word\\_rels\\document.xml.rels", "word\\document.xml"}));
  // Folders come out with backslashes and no trailing separator; [Content_Types].xml is a file, so
  // it is absent here.
  EXPECT_EQ(list("Report.docx", true), MatchList({"_rels", "docProps", "word", "word\\_rels"}));
  EXPECT_EQ(list("app.jar", false),
            MatchList({"META-INF\\MANIFEST.MF", "app.properties", "com\\example\\Main.class",
                       "com\\example\\util\\Text.class"}));
  EXPECT_EQ(list("app.jar", true),
            MatchList({"META-INF", "com", "com\\example", "com\\example\\util"}));
}

}  // namespace
}  // namespace orvalen::test
