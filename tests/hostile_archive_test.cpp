// Catalogues that claim more than a file could hold: billions of entries, names of a gigabyte,
// a path nested tens of thousands deep. Each is read in a child process whose peak memory is
// compared with what it was before the read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "readers/readers.h"
#include "tests/cab_builder.h"
#include "tests/rar_builder.h"
#include "tests/support/test_support.h"
#include "tests/zip_builder.h"

namespace orvalen::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Writes parts at their offsets into a sparse file of the given size: holes cost nothing.
std::string WriteSparse(const TempDir& dir, const std::string& name, std::uint64_t size,
                        const std::vector<std::pair<std::uint64_t, std::string>>& parts) {
  const std::string path = dir.Path() + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& [offset, bytes] : parts) {
      out.seekp(static_cast<std::streamoff>(offset));
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  fs::resize_file(path, size);
  return path;
}

long PeakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// How many MiB (at most 200) the peak resident memory grew while the reader listed the file in
// both modes, in a child; and the files it listed, through a pipe-free second read here.
int GrowthMiB(ReaderFn reader, const std::string& path) {
  return RunInChild([&] {
    const long before = PeakResidentKiB();
    ListWith(reader, path, "*", false);
    ListWith(reader, path, "*", true);
    const long grown = (PeakResidentKiB() - before) / 1024;
    return static_cast<int>(std::clamp<long>(grown, 0, 200));
  });
}

// Peak memory may grow this much at most; every case below needed far less than a tenth of it
// once fixed, and the deep path grew it by 2 GiB before.
constexpr int kGrowthBoundMiB = 128;

TEST(HostileArchives, Zip64ClaimingATrillionEntriesListsWhatIsThere) {
  const TempDir dir;
  const std::uint64_t size = 8 * kGiB;
  // A real central directory of two records at the start, then holes up to the end records,
  // which claim 2^40 entries in a directory reaching to them.
  std::string head = BuildZip({ZipEntry("a.txt"), ZipEntry("dir/b.txt")});
  head.resize(head.find("PK\x05\x06"));
  const std::uint64_t cdOffset = head.find("PK\x01\x02");
  const std::uint64_t endAt = size - 56 - 20 - 22;
  Bytes tail;
  tail.Raw("PK\x06\x06").U64(44).U16(45).U16(45).U32(0).U32(0);
  tail.U64(std::uint64_t{1} << 40).U64(std::uint64_t{1} << 40).U64(endAt - cdOffset).U64(cdOffset);
  tail.Raw("PK\x06\x07").U32(0).U64(endAt).U32(1);
  tail.Raw("PK\x05\x06").U16(0xFFFF).U16(0xFFFF).U16(0xFFFF).U16(0xFFFF);
  tail.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(0);
  const std::string path = WriteSparse(dir, "claims.zip", size, {{0, head}, {endAt, tail.Str()}});
  EXPECT_EQ(ListWith(ListZipMatches, path, "*", false), (MatchList{"a.txt", "dir\\b.txt"}));
  EXPECT_LT(GrowthMiB(ListZipMatches, path), kGrowthBoundMiB);
}

TEST(HostileArchives, CabinetClaimingTheMostFilesInGigabytesOfNothing) {
  const TempDir dir;
  cab::CabPlan plan = cab::Plan({"a.txt"});
  std::string bytes = cab::BuildCab(plan).bytes;
  Bytes count;
  count.U16(0xFFFF);
  bytes.replace(cab::kHeaderCFiles, 2, count.Str());
  const std::string path = WriteSparse(dir, "claims.cab", 4 * kGiB, {{0, bytes}});
  EXPECT_EQ(ListWith(ListCabMatches, path, "*", false), MatchList{"a.txt"});
  EXPECT_LT(GrowthMiB(ListCabMatches, path), kGrowthBoundMiB);
}

TEST(HostileArchives, NamesClaimingAGigabyteAreNotRead) {
  const TempDir dir;
  // RAR5: a file header whose name length says 1 GiB, with that much file behind it.
  rar::Rar5Builder rar5;
  Bytes fields;
  fields.Raw(rar::Vint(0)).Raw(rar::Vint(0)).Raw(rar::Vint(0x20)).Raw(rar::Vint(0));
  fields.Raw(rar::Vint(1)).Raw(rar::Vint(kGiB)).Raw("name");
  rar5.Main().File(rar::File5("before.txt")).Header(2, 0, fields.Str()).File(rar::File5("x"));
  const std::string rar5Path = WriteSparse(dir, "name5.rar", 2 * kGiB, {{0, rar5.Str()}});
  EXPECT_EQ(ListWith(ListRarMatches, rar5Path, "*", false), MatchList{"before.txt"});
  EXPECT_LT(GrowthMiB(ListRarMatches, rar5Path), kGrowthBoundMiB);

  // ZIP: the largest name a record can state, on a record that ends at the end of the file.
  std::string zip = BuildZip({ZipEntry("before.txt"), ZipEntry("n")});
  const std::size_t last = zip.rfind("PK\x01\x02");
  Bytes length;
  length.U16(0xFFFF);
  zip.replace(last + 28, 2, length.Str());
  const std::string zipPath = WriteSparse(dir, "name.zip", kGiB, {{0, zip}});
  EXPECT_LT(GrowthMiB(ListZipMatches, zipPath), kGrowthBoundMiB);
}

// The fault: one entry "a\a\...\a" of 64 KiB made a folder search keep a gigabyte of folder
// paths twice over.
TEST(HostileArchives, FolderSearchOfAZipWithOneVeryDeepPathStaysSmall) {
  const TempDir dir;
  std::string deep;
  while (deep.size() < 65533) deep += "a/";
  deep += "a";
  const std::string path = dir.Write("deep.zip", BuildZip({ZipEntry(deep)}));
  const MatchList folders = ListWith(ListZipMatches, path, "*", true);
  EXPECT_GT(folders.size(), 1000U);
  EXPECT_EQ(folders[0], "a");
  EXPECT_LT(GrowthMiB(ListZipMatches, path), kGrowthBoundMiB);
}

}  // namespace
}  // namespace orvalen::test
