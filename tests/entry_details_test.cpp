// The details every reader gives for its hits: sizes, the modification time at the precision
// the format stores, encryption and the method; unknown where the format does not say.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "readers/readers.h"
#include "readers/times.h"
#include "tests/ace_builder.h"
#include "tests/cab_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"
#include "tests/tar_builder.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

using Encryption = EntryDetails::Encryption;
using rar::File4;
using rar::File5;
using rar::Rar4Builder;
using rar::Rar4File;
using rar::Rar5Builder;
using rar::Rar5File;
using rar::Vint;

// Packs a DOS date into the high 16 bits (years since 1980 from bit 9, month from bit 5, day) and
// a DOS time into the low 16 (hour from bit 11, minute from bit 5, seconds halved); 2002-07-18
// 09:05:00 gives date (22<<9)|(7<<5)|18 = 11506 and time (9<<11)|(5<<5) = 18592, and an odd second
// is rounded down.
std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// A FILETIME of a Unix time and 100-ns units.
std::uint64_t FileTime(std::int64_t unixSeconds, std::uint64_t units) {
  // 11644473600 is the seconds from the FILETIME epoch (1601-01-01) to the Unix one, and a second
  // is 10,000,000 units; FileTime(1700000000, 1234567) is expected back as 1700000000 s and
  // 123456700 ns.
  return static_cast<std::uint64_t>(unixSeconds + 11644473600LL) * 10000000ULL + units;
}

// Lays out a ZIP extra field: a 16-bit header id, a 16-bit data length, then the data.
std::string Field(std::uint16_t id, const std::string& data) {
  Bytes b;
  b.U16(id).U16(data.size()).Raw(data);
  return b.Str();
}

// Each field is compared as is; method null means the hit must carry no method name.
struct Expected {
  std::uint64_t size = EntryDetails::kUnknownSize;
  std::uint64_t packed = EntryDetails::kUnknownSize;
  std::int64_t modified = EntryDetails::kUnknownTime;
  std::uint32_t nanos = 0;
  Encryption encryption = Encryption::kUnknown;
  const char* method = nullptr;
};

// name also names the test instance, so it must be unique and a valid identifier.
struct Case {
  const char* name;
  const char* fileName;
  ReaderFn reader;
  std::string bytes;
  Expected expected;  // of the one hit, "hit.txt"
};

// Lets failure messages print the case's name instead of its archive bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Fixes the libarchive format to tar so the call fits the shape of a ReaderFn.
ReadOutcome ListLibarchiveTar(const ArchiveFile& file, const EntryMatcher& pattern, bool folders,
                              SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  return ListLibarchiveMatches(file, LibarchiveFormat::kTar, pattern, folders, hooks, encoding);
}

// Most archives put a decoy other.bin ahead of the hit, so a reader must step over one whole entry
// to reach it; "hit.*" leaves hit.txt the only match.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::uint32_t dos = DosDateTime(2002, 7, 18, 9, 5, 0);
  // The DOS time is expected back as that same wall-clock moment taken as UTC.
  const std::int64_t dosSeconds = Utc(2002, 7, 18, 9, 5, 0);
  const auto zip = [&](const char* name, ZipEntry e, Expected expected) {
    std::vector<ZipEntry> entries{ZipEntry("other.bin"), std::move(e)};
    cases.push_back({name, "t.zip", ListZipMatches, BuildZip(entries), expected});
  };
  {
    ZipEntry e = StoredEntry("hit.txt", "twelve bytes");
    e.dosDateTime = dos;
    zip("ZipDosTimeAsWritten", e, {12, 12, dosSeconds, 0, Encryption::kNone, "Store"});
  }
  {
    ZipEntry e = StoredEntry("hit.txt", "x");
    e.dosDateTime = 0;
    zip("ZipZeroDosTimeIsUnknown", e,
        {1, 1, EntryDetails::kUnknownTime, 0, Encryption::kNone, "Store"});
  }
  {
    ZipEntry e("hit.txt");
    e.dosDateTime = dos;
    e.method = 8;
    e.size = 1000;
    e.packed = std::string(10, 'p');
    Bytes ntfs;
    // NTFS field: four reserved bytes, tag 1 of 24 bytes, then modification, access and creation
    // FILETIMEs; the modification one gives 1700000000 s with 1234567 × 100 = 123456700 ns, over
    // both the DOS and the Unix time.
    ntfs.U32(0).U16(1).U16(24).U64(FileTime(1700000000, 1234567)).U64(0).U64(0);
    Bytes ut;
    // Flags 1: only the modification time follows.
    ut.U8(1).U32(1600000000);
    // The NTFS time wins over the Unix one, whichever comes first.
    e.extra = Field(0x5455, ut.Str()) + Field(0x000A, ntfs.Str());
    zip("ZipNtfsTimeWinsWithItsHundredNanoseconds", e,
        {1000, 10, 1700000000, 123456700, Encryption::kNone, "Deflate"});
  }
  {
    ZipEntry e("hit.txt");
    e.dosDateTime = dos;
    e.method = 14;
    Bytes ut;
    // Flags 3: modification then access time; only the first, 1600000000, is the expected result,
    // and it replaces the DOS time.
    ut.U8(3).U32(1600000000).U32(1500000000);
    e.extra = Field(0x5455, ut.Str());
    zip("ZipExtendedTimestampWinsOverDos", e, {0, 0, 1600000000, 0, Encryption::kNone, "LZMA"});
  }
  {
    ZipEntry e("hit.txt");
    e.dosDateTime = dos;
    Bytes unix;
    // Access time first, then modification time: the second value, 1300000000, is the one
    // expected.
    unix.U32(1400000000).U32(1300000000);
    e.extra = Field(0x5855, unix.Str());
    zip("ZipInfoZipUnixFieldGivesItsModificationTime", e,
        {0, 0, 1300000000, 0, Encryption::kNone, "Store"});
  }
  {
    ZipEntry e("hit.txt");
    e.dosDateTime = dos;
    Bytes unix;
    // Same two times followed by user and group ids, which must not shift the modification time
    // read.
    unix.U32(1400000000).U32(1300000000).U16(1000).U16(1000);
    e.extra = Field(0x000D, unix.Str());
    zip("ZipPkwareUnixFieldWasIgnoredForTheDosTime", e,
        {0, 0, 1300000000, 0, Encryption::kNone, "Store"});
  }
  {
    // General-purpose bit 0 marks the entry encrypted.
    ZipEntry e("hit.txt", 0x0001);
    e.dosDateTime = dos;
    e.method = 99;
    Bytes aes;
    // AES field: vendor version 2, vendor "AE", strength 3, then the real method 8, which is why
    // the expected name is Deflate rather than one for method 99.
    aes.U16(2).Raw("AE").U8(3).U16(8);
    e.extra = Field(0x9901, aes.Str());
    zip("ZipAesEntryIsEncryptedAndNamesItsRealMethod", e,
        {0, 0, dosSeconds, 0, Encryption::kEncrypted, "Deflate"});
  }
  {
    ZipEntry e("hit.txt");
    e.dosDateTime = dos;
    // Only the size is saturated, so the Zip64 field holds that one 64-bit value; the packed size
    // of 3 comes from the header.
    e.size = 0xFFFFFFFF;
    e.packed = "abc";
    Bytes z64;
    z64.U64(std::uint64_t{5} << 32);  // only the saturated size is there
    e.extra = Field(0x0001, z64.Str());
    zip("ZipZip64FieldHoldsOnlyTheSaturatedSize", e,
        {std::uint64_t{5} << 32, 3, dosSeconds, 0, Encryption::kNone, "Store"});
  }
  {
    ZipEntry e("hit.txt");
    e.method = 77;
    zip("ZipUnknownMethodHasNoName", e,
        {0, 0, EntryDetails::kUnknownTime, 0, Encryption::kNone, nullptr});
  }

  // RAR 1.5-4: the builder writes FTIME 0x5A8E3C21, 2025-04-14 07:33:02, method 0x30.
  const std::int64_t rarTime = Utc(2025, 4, 14, 7, 33, 2);
  {
    // "seven b" is 7 bytes, stored, so size and packed are both 7.
    Rar4File f = File4("hit.txt", "seven b");
    cases.push_back({"Rar4SizesTimeAndMethod",
                     "t.rar",
                     ListRarMatches,
                     Rar4Builder().Main().File(File4("other.bin")).File(f).End().Str(),
                     {7, 7, rarTime, 0, Encryption::kNone, "Store"}});
  }
  {
    Rar4File f = File4("hit.txt", "seven b");
    f.flags = 0x1000 | 0x0004;  // EXT_TIME, encrypted
    // Modification time present, one second more, three bytes of 100-ns units.
    Bytes ext;
    // The top nibble describes the modification time: 0x8 present, 0x4 one second added, 3 extra
    // bytes; read low byte first they are 0x12D687 = 1234567 units, i.e. 123456700 ns.
    ext.U16(0x8000 | 0x4000 | 0x3000).U8(0x87).U8(0xD6).U8(0x12);
    f.tail = ext.Str();
    cases.push_back({"Rar4ExtendedTimeAddsItsFraction",
                     "t.rar",
                     ListRarMatches,
                     Rar4Builder().Main().File(f).End().Str(),
                     {7, 7, rarTime + 1, 0x12D687U * 100, Encryption::kEncrypted, "Store"}});
  }
  {
    Rar4File f = File4("hit.txt", "seven b");
    f.flags = 0x1000 | 0x0400;  // EXT_TIME behind the salt
    Bytes ext;
    // Eight salt bytes come before the time block; with one extra byte, 0x20 lands in the top byte
    // of the 24-bit fraction, giving 0x200000 units, i.e. 209715200 ns; salt alone is not expected
    // to mark encryption.
    ext.Raw(std::string(8, 'S')).U16(0x8000 | 0x1000).U8(0x20);
    f.tail = ext.Str();
    cases.push_back({"Rar4ExtendedTimeFollowsTheSalt",
                     "t.rar",
                     ListRarMatches,
                     Rar4Builder().Main().File(f).End().Str(),
                     {7, 7, rarTime, 0x200000U * 100, Encryption::kNone, "Store"}});
  }

  // RAR5: the builder writes the Unix time 0x6512A0B3 in the header.
  {
    cases.push_back({"Rar5HeaderTime",
                     "t.rar",
                     ListRarMatches,
                     Rar5Builder().Main().File(File5("hit.txt", "five!")).End().Str(),
                     {5, 5, 0x6512A0B3, 0, Encryption::kNone, "Store"}});
  }
  {
    Rar5File f = File5("hit.txt", "five!");
    Bytes time;
    // Each extra record is its size as a vint, then type and fields: type 3 with flag 0x0002 has a
    // FILETIME modification time (9999999 units is 999999900 ns); type 1 is the encryption record.
    time.Raw(Vint(3)).Raw(Vint(0x0002)).U64(FileTime(1700000000, 9999999));
    Bytes crypt;
    crypt.Raw(Vint(1)).Raw(Vint(0)).Raw(Vint(0));
    f.extra = Vint(time.Size()) + time.Str() + Vint(crypt.Size()) + crypt.Str();
    cases.push_back({"Rar5FileTimeRecordAndEncryption",
                     "t.rar",
                     ListRarMatches,
                     Rar5Builder().Main().File(f).End().Str(),
                     {5, 5, 1700000000, 999999900, Encryption::kEncrypted, "Store"}});
  }
  {
    Rar5File f = File5("hit.txt", "five!");
    Bytes time;
    // Unix times with nanoseconds: modification and access time, then their nanoseconds.
    time.Raw(Vint(3)).Raw(Vint(0x0001 | 0x0002 | 0x0008 | 0x0010));
    // Both times come first, then both nanosecond values in the same order, so the modification
    // time's 250000000 is the third value, not the second.
    time.U32(1650000000).U32(1640000000).U32(250000000).U32(7);
    f.extra = Vint(time.Size()) + time.Str();
    cases.push_back({"Rar5UnixNanosecondsFollowEveryTime",
                     "t.rar",
                     ListRarMatches,
                     Rar5Builder().Main().File(f).End().Str(),
                     {5, 5, 1650000000, 250000000, Encryption::kNone, "Store"}});
  }

  // ACE: FTIME 0x5B657288 (2025-11-05 14:20:16), TECH_INFO type 2.
  const std::int64_t aceTime = Utc(2025, 11, 5, 14, 20, 16);
  // The same entry is built with 32-bit and 64-bit sizes; both must read 6, the length of
  // "packed".
  for (const bool wide : {false, true}) {
    ace::FileSpec f;
    f.name = "hit.txt";
    f.data = "packed";
    f.wide = wide;
    f.flags = ace::kAddSize | ace::kPassword;
    cases.push_back({wide ? "Ace64BitSizes" : "Ace32BitSizes",
                     "t.ace",
                     ListAceMatches,
                     ace::MainHeader({}) + ace::File("other.bin") + ace::FileHeader(f),
                     {6, 6, aceTime, 0, Encryption::kEncrypted, "Blocked"}});
  }

  // CAB: cbFile 1, date 0x5A8D and time 0x4ECF (2025-04-13 09:54:30), folder not compressed.
  cases.push_back(
      {"CabSizeTimeAndFolderMethod",
       "t.cab",
       ListCabMatches,
       cab::BuildCab(cab::Plan({"other.bin", "hit.txt"})).bytes,
       {1, EntryDetails::kUnknownSize, Utc(2025, 4, 13, 9, 54, 30), 0, Encryption::kNone, "None"}});

  // tar through libarchive: the builder's mtime 1700000000; no packed size, no method.
  cases.push_back({"TarSizeAndTime",
                   "t.tar",
                   ListLibarchiveTar,
                   tar::Build({tar::File("other.bin"), tar::File("hit.txt", "tar data")}),
                   {8, EntryDetails::kUnknownSize, 1700000000, 0, Encryption::kNone, nullptr}});
  // Every case's expected hit is hit.txt, which the test relies on.
  return cases;
}

// Each parameter gets its own temporary folder for its archive.
class EntryDetailsTest : public ::testing::TestWithParam<Case> {
 protected:
  TempDir dir_;
};

TEST_P(EntryDetailsTest, HitCarriesWhatTheCatalogueStores) {
  const Case& c = GetParam();
  const ReadOutcome outcome = ReadWith(c.reader, dir_.Write(c.fileName, c.bytes), "hit.*", false);
  // Exactly one hit; on failure the reader's problem text is printed.
  ASSERT_EQ(outcome.matches, std::vector<std::string>{"hit.txt"}) << outcome.problem;
  const EntryDetails& d = outcome.matches.Details(0);
  EXPECT_EQ(d.size, c.expected.size);
  EXPECT_EQ(d.packed, c.expected.packed);
  EXPECT_EQ(d.modified, c.expected.modified);
  EXPECT_EQ(d.modifiedNanos, c.expected.nanos);
  EXPECT_EQ(d.encryption, c.expected.encryption);
  // EXPECT_STREQ treats two nulls as equal and a null against a name as a mismatch.
  EXPECT_STREQ(d.method, c.expected.method);
}

INSTANTIATE_TEST_SUITE_P(Readers, EntryDetailsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// "dir" has no stored entry of its own and only appears in the file's path, so the folder hit
// carries no time, size or method even though the file has a DOS time.
TEST(EntryDetails, FolderHitsAndMissesCarryNothing) {
  TempDir dir;
  ZipEntry file = StoredEntry("dir/hit.txt", "data");
  file.dosDateTime = DosDateTime(2002, 7, 18, 9, 5, 0);
  const std::string path = dir.Write("t.zip", BuildZip({file}));
  const ReadOutcome folders = ReadWith(ListZipMatches, path, "dir", true);
  ASSERT_EQ(folders.matches, std::vector<std::string>{"dir"});
  EXPECT_FALSE(folders.matches.Details(0).HasModified());
  EXPECT_FALSE(folders.matches.Details(0).HasSize());
  EXPECT_EQ(folders.matches.Details(0).method, nullptr);
}

TEST(EntryDetails, DosTimesOutsideTheCalendarAreUnknown) {
  struct Row {
    const char* name;
    std::uint32_t dateTime;
    std::optional<std::int64_t> seconds;
  };
  // Year bits 22 mean 2002; month 13, day 0 and hour 24 each make the value invalid; year bits 0
  // with month 1 and day 1 is 1980-01-01, the earliest value; 2107 is 1980 + 127, the largest year
  // the 7 bits hold; 58 is the largest even second.
  const Row rows[] = {
      {"zero", 0, std::nullopt},
      {"month 13", (std::uint32_t{(22U << 9) | (13U << 5) | 1U} << 16), std::nullopt},
      {"day 0", (std::uint32_t{(22U << 9) | (1U << 5)} << 16), std::nullopt},
      {"hour 24", (std::uint32_t{(22U << 9) | (1U << 5) | 1U} << 16) | (24U << 11), std::nullopt},
      {"first day", (std::uint32_t{(1U << 5) | 1U} << 16), Utc(1980, 1, 1, 0, 0, 0)},
      {"leap day", DosDateTime(2024, 2, 29, 23, 59, 58), Utc(2024, 2, 29, 23, 59, 58)},
      {"last year", DosDateTime(2107, 12, 31, 0, 0, 0), Utc(2107, 12, 31, 0, 0, 0)},
  };
  // DosDateTimeSeconds returns an empty optional for times it rejects.
  for (const Row& row : rows) EXPECT_EQ(DosDateTimeSeconds(row.dateTime), row.seconds) << row.name;
}

}  // namespace
}  // namespace orvalen::test
