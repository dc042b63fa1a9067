// Names stored in legacy code pages, read by every reader: detected per archive, or chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "readers/crc32.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "search/kinds.h"
#include "tests/ace_builder.h"
#include "tests/cab_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/page_names.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen {
namespace {

using Names = std::vector<std::string>;

constexpr ArchiveKind kKinds[] = {ArchiveKind::kZip, ArchiveKind::kRar, ArchiveKind::kAce,
                                  ArchiveKind::kCab};

// Pages that Unix systems wrote names in: archives made there say so in their host field.
bool IsUnixPage(std::string_view page) {
  return page.starts_with("ISO-8859") || page == "KOI8-R";
}

// An archive of empty files with these stored names ("/" between components, as ZIP stores
// them; the other formats store "\"), made on a system that used the page.
std::string Build(ArchiveKind format, const Names& stored, std::string_view page) {
  const bool madeOnUnix = IsUnixPage(page);
  const auto backslashed = [](std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  };
  switch (format) {
    case ArchiveKind::kZip: {
      std::vector<test::ZipEntry> entries;
      for (const std::string& name : stored) entries.emplace_back(name, 0, madeOnUnix ? 3 : 0);
      return test::BuildZip(entries);
    }
    case ArchiveKind::kRar: {
      test::rar::Rar4Builder rar;
      rar.Main();
      for (const std::string& name : stored) {
        test::rar::Rar4File file = test::rar::File4(backslashed(name));
        file.host = madeOnUnix ? test::rar::kHostUnix : test::rar::kHostWin32;
        rar.File(file);
      }
      return rar.End().Str();
    }
    case ArchiveKind::kAce: {
      std::vector<std::string> parts;
      for (const std::string& name : stored) parts.push_back(test::ace::File(backslashed(name)));
      return test::ace::Archive(parts);
    }
    default:  // kCab
      break;
  }
  std::vector<std::string> names;
  for (const std::string& name : stored) names.push_back(backslashed(name));
  return test::cab::BuildCab(test::cab::Plan(names)).bytes;
}

MatchList List(ArchiveKind format, const std::string& bytes, const NameEncoding& encoding,
               std::string_view pattern = "*", bool folders = false) {
  static const test::TempDir dir;
  return test::ListWith(test::ReaderFor(format), dir.Write("archive", bytes), pattern, folders,
                        encoding);
}

Names Stored(const Names& names, const char* page) {
  Names stored;
  for (const std::string& name : names) {
    stored.push_back(test::EncodedIn(name, page));
    EXPECT_FALSE(stored.back().empty()) << name << " in " << page;
  }
  return stored;
}

// The names as the readers list them: "\" between components.
MatchList Listed(const Names& names) {
  MatchList listed;
  for (std::string name : names) {
    std::replace(name.begin(), name.end(), '/', '\\');
    listed.push_back(name);
  }
  return listed;
}

const NameEncoding& Auto() {
  static const NameEncoding encoding = NameEncoding::Detected("C.UTF-8");
  return encoding;
}

NameEncoding Chosen(std::string_view page) {
  const std::optional<NameEncoding> encoding = NameEncoding::Chosen(page);
  EXPECT_TRUE(encoding.has_value()) << page;
  return encoding.value_or(NameEncoding::Detected("C"));
}

TEST(LegacyNames, AutoReadsEveryPageInEveryFormat) {
  for (const ArchiveKind format : kKinds) {
    for (const test::PageNames& p : test::NamesInEveryPage()) {
      SCOPED_TRACE(std::string(FindKind(format)->name) + " " + p.page);
      const std::string archive = Build(format, Stored(p.names, p.page), p.page);
      EXPECT_EQ(List(format, archive, Auto()), Listed(p.names));
    }
  }
}

// The page the user chose reads every name in it, whatever detection would say: CP850 names
// that detection reads as CP437 (the same letters here) come out of CP852 as that page has it.
TEST(LegacyNames, ChosenPageReadsEveryLegacyName) {
  const Names names = {"Größenänderung.doc", "Mañana/Año.xls"};
  for (const ArchiveKind format : kKinds) {
    SCOPED_TRACE(std::string(FindKind(format)->name));
    const Names stored = Stored(names, "CP850");
    const std::string archive = Build(format, stored, "CP850");
    EXPECT_EQ(List(format, archive, Chosen("CP850")), Listed(names));
    EXPECT_EQ(List(format, archive, Chosen("cp852")),
              (MatchList{"Größenänderung.doc", "MaĄana\\AĄo.xls"}));
  }
}

TEST(LegacyNames, ChosenPageAlsoReadsNamesThatAreValidUtf8) {
  // "é" in CP1252 (0xC3 0xA9) is valid UTF-8 too: detection keeps it, the user's page rereads it.
  const std::string archive = test::BuildZip({test::ZipEntry("caf\xC3\xA9.txt")});
  EXPECT_EQ(List(ArchiveKind::kZip, archive, Auto()), MatchList{"café.txt"});
  EXPECT_EQ(List(ArchiveKind::kZip, archive, Chosen("CP1252")), MatchList{"cafÃ©.txt"});
  EXPECT_EQ(List(ArchiveKind::kZip, archive, Chosen("GB18030")), MatchList{"caf茅.txt"});
}

// The pattern is matched against the decoded name, and folders are the decoded ones.
TEST(LegacyNames, PatternsAndFoldersUseTheDecodedNames) {
  const Names names = {"Документы/Отчёт за год.txt", "Документы/Письмо.doc", "readme.txt"};
  for (const ArchiveKind format : kKinds) {
    SCOPED_TRACE(std::string(FindKind(format)->name));
    const std::string archive = Build(format, Stored(names, "CP866"), "CP866");
    EXPECT_EQ(List(format, archive, Auto(), "Отчёт*"), MatchList{"Документы\\Отчёт за год.txt"});
    EXPECT_EQ(List(format, archive, Auto(), "*.TXT"),
              (MatchList{"Документы\\Отчёт за год.txt", "readme.txt"}));
    EXPECT_EQ(List(format, archive, Auto(), "Докум*", true), MatchList{"Документы"});
    // Read in the Windows page the same bytes are other letters, which the pattern misses.
    EXPECT_EQ(List(format, archive, Chosen("CP1251"), "Отчёт*"), MatchList{});
  }
}

// Entries come out in catalogue order although the legacy names wait for their code page.
TEST(LegacyNames, CatalogueOrderIsKeptAroundWaitingNames) {
  const std::string archive = test::BuildZip({
      test::ZipEntry("a.txt"),
      test::ZipEntry(test::EncodedIn("Новая папка/отчёт.txt", "CP866")),
      test::ZipEntry("b.txt"),
      test::ZipEntry("日本.txt", 0x0800),
      test::ZipEntry(test::EncodedIn("Письмо.txt", "CP866")),
  });
  EXPECT_EQ(List(ArchiveKind::kZip, archive, Auto()),
            (MatchList{"a.txt", "Новая папка\\отчёт.txt", "b.txt", "日本.txt", "Письмо.txt"}));
  EXPECT_EQ(List(ArchiveKind::kZip, archive, Auto(), "*", true), MatchList{"Новая папка"});
}

// What a format states about a name wins over detection and over the user's page: the ZIP UTF-8
// flag and Unicode path field, RAR's Unicode names, the CAB UTF-8 attribute.
// A hit whose name waits for its archive's code page gets its details once decoded, in its own
// row: the packed sizes (the lengths of the data) tell the rows apart.
TEST(LegacyNames, DetailsOfHitsWaitingForTheCodePageStayInTheirRows) {
  struct Stored {
    std::string name;  // UTF-8, "/" between components
    bool legacy;       // stored in CP866
    std::string data;
  };
  const std::vector<Stored> entries = {
      {"readme.txt", false, "1"},
      {"Новая папка/отчёт за год.txt", true, "22"},
      {"skipped.dat", false, "333"},
      {"Письмо директору.txt", true, "4444"},
      {"Новая папка/Приказ.dat", true, "55555"},
      {"last.txt", false, "666666"},
  };
  const MatchList rows = {"readme.txt", "Новая папка\\отчёт за год.txt", "Письмо директору.txt",
                          "last.txt"};
  const std::vector<std::uint64_t> packed = {1, 2, 4, 6};
  for (const ArchiveKind format : {ArchiveKind::kZip, ArchiveKind::kRar, ArchiveKind::kAce}) {
    SCOPED_TRACE(FindKind(format)->name);
    std::vector<test::ZipEntry> zip;
    test::rar::Rar4Builder rar;
    rar.Main();
    std::vector<std::string> ace;
    for (const Stored& e : entries) {
      const std::string name = e.legacy ? test::EncodedIn(e.name, "CP866") : e.name;
      std::string backslashed = name;
      std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
      zip.push_back(test::StoredEntry(name, e.data));
      rar.File(test::rar::File4(backslashed, e.data));
      ace.push_back(test::ace::File(backslashed, e.data));
    }
    const std::string archive = format == ArchiveKind::kZip   ? test::BuildZip(zip)
                                : format == ArchiveKind::kRar ? rar.End().Str()
                                                              : test::ace::Archive(ace);
    for (const NameEncoding& encoding : {Auto(), Chosen("CP866")}) {
      const MatchList hits = List(format, archive, encoding, "*.txt");
      ASSERT_EQ(hits, rows);
      for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits.Details(i).packed, packed[i]) << hits[i];
      }
    }
    // A folder search reads no details, and lists the decoded folder.
    const MatchList folders = List(format, archive, Auto(), "*папка", true);
    ASSERT_EQ(folders, MatchList{"Новая папка"});
    EXPECT_FALSE(folders.Details(0).HasPacked());
  }
}

TEST(LegacyNames, FormatsOwnStatementWins) {
  constexpr std::uint16_t kZipUtf8 = 0x0800;
  const std::string legacy = test::EncodedIn("Новая папка/отчёт.txt", "CP866");
  const std::string japanese = "テスト/日本語.txt";

  // A ZIP as 7-Zip writes one: flagged UTF-8 where a name needs it, the DOS page elsewhere.
  const std::string zip = test::BuildZip(
      {test::ZipEntry(japanese, kZipUtf8), test::ZipEntry(legacy), test::ZipEntry("plain.txt")});
  const MatchList both = {"テスト\\日本語.txt", "Новая папка\\отчёт.txt", "plain.txt"};
  EXPECT_EQ(List(ArchiveKind::kZip, zip, Auto()), both);
  EXPECT_EQ(List(ArchiveKind::kZip, zip, Chosen("CP866")), both);

  // Info-ZIP's Unicode path field, for the very name it stands beside.
  const std::string oldName = test::EncodedIn("Ölfässer.txt", "CP850");
  test::Bytes field;
  field.U16(0x7075).U16(5 + std::string("Ölfässer.txt").size()).U8(1).U32(Crc32(oldName));
  field.Raw("Ölfässer.txt");
  const std::string withField = test::BuildZip({test::ZipEntry(oldName, 0, 0, 0, field.Str())});
  EXPECT_EQ(List(ArchiveKind::kZip, withField, Chosen("CP866")), MatchList{"Ölfässer.txt"});

  // RAR 3: the legacy name, a zero byte, then the name in its compact Unicode form (here each
  // character written out whole: opcode 2, two bytes, little-endian).
  test::rar::Rar4File rarFile = test::rar::File4({});
  rarFile.flags = test::rar::kUnicode;
  rarFile.name = test::EncodedIn("Новая папка\\отчёт.txt", "CP866") + std::string(1, '\0');
  std::u16string units = u"Новая папка\\отчёт.txt";
  std::string compact(1, '\0');  // the shared high byte, unused by opcode 2
  for (std::size_t i = 0; i < units.size(); i += 4) {
    compact += '\xAA';
    for (std::size_t k = i; k < std::min(units.size(), i + 4); ++k) {
      compact += static_cast<char>(units[k] & 0xFF);
      compact += static_cast<char>(units[k] >> 8);
    }
  }
  rarFile.name += compact;
  test::rar::Rar4Builder rar;
  rar.Main().File(rarFile).End();
  EXPECT_EQ(List(ArchiveKind::kRar, rar.Str(), Chosen("CP1252")),
            MatchList{"Новая папка\\отчёт.txt"});

  // CAB: the attribute marks a UTF-8 name; the others are in the Windows page.
  test::cab::CabPlan plan = test::cab::Plan({});
  plan.entries.emplace_back("日本語.txt", test::cab::kAttribUtf8Archive);
  plan.entries.emplace_back(test::EncodedIn("Отчёт.txt", "CP1251"));
  EXPECT_EQ(List(ArchiveKind::kCab, test::cab::BuildCab(plan).bytes, Auto()),
            (MatchList{"日本語.txt", "Отчёт.txt"}));
}

// A name no page reads keeps U+FFFD for the bytes it can't, as before.
TEST(LegacyNames, BytesNoPageReadsBecomeReplacementCharacters) {
  const std::string archive = test::BuildZip({test::ZipEntry("x\x81\x30.txt")});
  const MatchList listed = List(ArchiveKind::kZip, archive, Chosen("CP1252"));
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0],
            "x\xEF\xBF\xBD"
            "0.txt");
}

}  // namespace
}  // namespace orvalen
