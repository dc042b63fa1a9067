// A catalogue of small byte-built archives of every kind, covering each layout option of the
// builders: the seeds of the fuzz targets and the base of the corruption test.
#pragma once

#include <string>
#include <vector>

#include "readers/crc32.h"
#include "search/archive.h"
#include "tests/ace_builder.h"
#include "tests/cab_builder.h"
#include "tests/lzh_builder.h"
#include "tests/rar_builder.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"

namespace orvalen::test {

struct Fixture {
  std::string name;  // a file name with the kind's extension
  ArchiveKind kind;
  std::string bytes;
};

inline std::vector<Fixture> ZipFixtures() {
  const std::vector<ZipEntry> plain = {ZipEntry("readme.txt"), ZipEntry("Docs/", 0, 0, 0x10),
                                       ZipEntry("Docs/Guide.TXT"), ZipEntry("src/lib/a.c")};
  const std::string raw = "\xB1\xA8\xB8\xE6.txt";
  Bytes unicodePath;
  const std::string utf8 = "\xE6\x8A\xA5\xE5\x91\x8A.txt";
  unicodePath.U16(0x7075).U16(5 + utf8.size()).U8(1).U32(Crc32(raw)).Raw(utf8);
  const std::vector<ZipEntry> names = {
      ZipEntry("\xE6\x96\x87\xE4\xBB\xB6/x.txt", 0x0800), ZipEntry(raw, 0, 0, 0, unicodePath.Str()),
      ZipEntry("unix-dir", 0, 3, 0x41ED0000), ZipEntry("legacy\\\xB1\xA8.doc")};
  ZipLayout zip64;
  zip64.zip64 = true;
  ZipLayout stub;
  stub.prefix = "MZ\x90\x00 self-extractor stub PK\x05\x06 inside";
  stub.comment = "archive comment PK\x05\x06";
  // A data descriptor follows the data, but the header has the sizes too: the walk goes on.
  ZipEntry described("cut/a.txt", 0x0008);
  described.packed = "packed bytes";
  described.size = 12;
  std::string localOnly = BuildZip({described, ZipEntry("cut/b.txt")});
  localOnly.resize(localOnly.find("PK\x01\x02"));
  return {
      {"plain.zip", ArchiveKind::kZip, BuildZip(plain)},
      {"names.zip", ArchiveKind::kZip, BuildZip(names)},
      {"zip64.zip", ArchiveKind::kZip, BuildZip(plain, zip64)},
      {"stub-and-comment.zip", ArchiveKind::kZip, BuildZip(plain, stub)},
      {"local-headers-only.zip", ArchiveKind::kZip, localOnly},
  };
}

inline std::vector<Fixture> RarFixtures() {
  using namespace rar;
  Rar4File unicode = File4(std::string("file1\xB7?.txt\x00\x06\xC7\x03\xC0\xDE\x02", 18));
  unicode.flags = kUnicode;
  Rar4File large = File4("big.bin", "");
  large.flags = kLarge;
  large.pack = 0;
  Rar4Builder rar4;
  rar4.Main()
      .File(File4("readme.txt"))
      .File(Folder4("Docs"))
      .File(Folder4("Old", 0x41ED, kHostUnix))
      .File(File4("Docs\\guide.txt"))
      .Service("CMT")
      .File(unicode)
      .File(large)
      .End();
  Rar4Builder encrypted;
  encrypted.Main(0x0080).Raw(std::string(48, '\x5A'));

  Rar5File extra = File5("extra.txt");
  extra.extra = Vint(10) + Vint(3) + Vint(0x3) + std::string(8, 't');
  Rar5File minimal = File5("minimal.txt");
  minimal.withTimeAndCrc = false;
  Rar5Builder rar5;
  rar5.Main()
      .Service("CMT", "archive comment")
      .File(File5("a.txt"))
      .File(Folder5("dir"))
      .File(File5("dir/sub/b.txt"))
      .File(extra)
      .Header(77, 0x0004, "future fields", Vint(2) + Vint(9) + "x", "future data")
      .File(minimal)
      .End();
  Rar5Builder crypt;
  crypt.Header(4, 0, Vint(0) + Vint(0x0001) + Vint(15) + std::string(16, 's'));
  return {
      {"rar4.rar", ArchiveKind::kRar, rar4.Str()},
      {"rar4-encrypted.rar", ArchiveKind::kRar, encrypted.Str()},
      {"rar5.rar", ArchiveKind::kRar, rar5.Str()},
      {"rar5-encrypted.rar", ArchiveKind::kRar, crypt.Str()},
  };
}

inline std::vector<Fixture> AceFixtures() {
  using namespace ace;
  FileSpec wide;
  wide.name = "big.bin";
  wide.wide = true;
  FileSpec commented;
  commented.name = "d\\commented.txt";
  commented.comment = "a comment";
  MainSpec withComment;
  withComment.flags = kSolid | kAdvert | kComment;
  withComment.comment = "archive comment";
  const std::vector<std::string> parts = {File("readme.txt"),          Folder("Docs"),
                                          File("Docs\\a.txt"),         FileHeader(wide),
                                          RecoveryRecord(false, "rr"), FileHeader(commented)};
  return {
      {"plain.ace", ArchiveKind::kAce, Archive(parts)},
      {"commented.ace", ArchiveKind::kAce, Archive(parts, withComment)},
      {"sfx.ace", ArchiveKind::kAce,
       "MZ" + std::string(60, '\x90') + "**ACE**" + std::string(20, '\0') + Archive(parts)},
  };
}

inline std::vector<Fixture> CabFixtures() {
  using namespace cab;
  const std::vector<std::string> names = {"readme.txt", "Setup\\Drivers\\NET.INF", "Setup\\a.txt"};
  std::vector<Fixture> out;
  const auto add = [&](const char* name, CabPlan plan) {
    out.push_back({name, ArchiveKind::kCab, BuildCab(plan).bytes});
  };
  add("plain.cab", Plan(names));
  CabPlan reserves = Plan(names);
  reserves.reserve = true;
  reserves.cbCFHeader = 4;
  reserves.cbCFFolder = 2;
  reserves.cbCFData = 3;
  add("reserves.cab", reserves);
  CabPlan neighbours = Plan(names);
  neighbours.prev = Neighbour{"a.cab", "one"};
  neighbours.next = Neighbour{"c.cab", ""};
  add("neighbours.cab", neighbours);
  CabPlan folders = Plan(names);
  folders.cFolders = 3;
  for (std::size_t i = 0; i < folders.entries.size(); ++i) {
    folders.entries[i].iFolder = static_cast<std::uint16_t>(i % 3);
  }
  folders.entries.emplace_back("continued.bin");
  folders.entries.back().iFolder = 0xFFFD;
  add("three-folders.cab", folders);
  CabPlan utf = Plan({"\xE6\x8A\xA5\xE5\x91\x8A.txt", "bad\xFF.txt"});
  for (Entry& e : utf.entries) e.attribs = kAttribUtf8Archive;
  utf.entries.emplace_back("\xB1\xA8\xB8\xE6.txt");
  add("names.cab", utf);
  CabPlan stub = Plan(names);
  stub.stub = "MZ\x90 stub MSCF then more";
  add("stub.cab", stub);
  return out;
}

// Tar is listed through libarchive: these exercise our callbacks and collector around it, plain
// and through a compression filter. Entries hold no data, so that every fixture stays a few
// blocks long.
inline std::vector<Fixture> TarFixtures() {
  using namespace tar;
  const std::string deep = "deep/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/f.txt";
  const std::vector<Entry> plain = {File("readme.txt", ""), Folder("Docs"),
                                    File("Docs/Guide.TXT", "x"), File("./src/lib/a.c", ""),
                                    Symlink("link", "readme.txt")};
  const std::vector<Entry> names = {File("\xE6\x96\x87\xE4\xBB\xB6/x.txt", ""),
                                    File("legacy/\xB1\xA8.doc", ""), File(deep, "")};
  return {
      {"plain.tar", ArchiveKind::kTar, Build(plain)},
      {"gnu-long-names-no-end.tar", ArchiveKind::kTar, Build(names, LongNames::kGnu, 0)},
      {"pax-long-names-no-end.tar", ArchiveKind::kTar, Build(names, LongNames::kPax, 0)},
      {"ustar-prefix-no-end.tar", ArchiveKind::kTar, Build(names, LongNames::kUstarPrefix, 0)},
      {"gzipped.tar.gz", ArchiveKind::kTar,
       Gzip(Build({File("a.txt", ""), HardLink("b", "a.txt")}, LongNames::kGnu, 0))},
  };
}

// Stored LZH entries with headers of levels 0, 1 and 2, one name in Shift_JIS (報告.txt).
inline std::vector<Fixture> LzhFixtures() {
  const std::string sjis = "\x95\xF1\x8D\x90.txt";
  return {
      {"levels.lzh", ArchiveKind::kLzh,
       LzhBuilder()
           .Level0("readme.txt")
           .Level1("Docs\\Guide.TXT")
           .Level2({{kLzhExtDirectory, "src\xFFlib\xFF"}, {kLzhExtFileName, "a.c"}})
           .Level2({{kLzhExtFileName, sjis}})
           .Archive()},
      {"stated-utf8.lzh", ArchiveKind::kLzh,
       LzhBuilder()
           .Level2({{kLzhExtCodePage, Bytes().U32(65001).Str()},
                    {kLzhExtFileName, "\xE6\x8A\xA5\xE5\x91\x8A.txt"}})
           .Archive()},
  };
}

inline std::vector<Fixture> AllFixtures() {
  std::vector<Fixture> all;
  for (auto part :
       {ZipFixtures(), RarFixtures(), AceFixtures(), CabFixtures(), TarFixtures(), LzhFixtures()}) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

}  // namespace orvalen::test
