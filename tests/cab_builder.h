// Writes small cabinets byte by byte, with each optional part of the header switched on at will.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalen::test::cab {

inline constexpr std::uint16_t kAttribArchive = 0x20;
inline constexpr std::uint16_t kAttribNameIsUtf = 0x80;
inline constexpr std::uint16_t kAttribUtf8Archive = kAttribNameIsUtf | kAttribArchive;
inline constexpr std::uint16_t kFlagPrev = 0x0001;
inline constexpr std::uint16_t kFlagNext = 0x0002;
inline constexpr std::uint16_t kFlagReserve = 0x0004;
inline constexpr std::size_t kHeaderCbCabinet = 8;
inline constexpr std::size_t kHeaderCoffFiles = 16;
inline constexpr std::size_t kHeaderCFiles = 28;
inline constexpr std::size_t kHeaderWithReserveSizes = 40;

// One CFFILE record of a fixture.
struct Entry {
  Entry(std::string storedName, std::uint16_t attributes = kAttribArchive)
      : name(std::move(storedName)), attribs(attributes) {}
  std::string name;  // the stored bytes
  std::uint16_t attribs;
  std::uint16_t iFolder = 0;
};

struct Neighbour {
  std::string cabinet;
  std::string disk;
};

// A cabinet laid out as writers lay it out, with each optional part switched on at will.
struct CabPlan {
  std::vector<Entry> entries;
  std::uint16_t cFolders = 1;
  bool reserve = false;
  std::uint16_t cbCFHeader = 0;  // filled with 0xA5 unless headerReserve says otherwise
  std::string headerReserve;
  std::uint8_t cbCFFolder = 0;
  std::uint8_t cbCFData = 0;
  std::optional<Neighbour> prev;
  std::optional<Neighbour> next;
  std::string stub;         // bytes before the signature
  std::string beforeFiles;  // between the CFFOLDER records and coffFiles
  std::string afterFiles;   // between the last CFFILE record and the data
  bool withData = true;     // one CFDATA block per folder
};

// The bytes of a built cabinet and where its parts went.
struct Built {
  std::string bytes;
  std::size_t base = 0;
  std::size_t prevNameAt = 0;
  std::size_t foldersAt = 0;
  std::vector<std::size_t> recordAt;
};

inline Built BuildCab(const CabPlan& plan) {
  Built built;
  Bytes b;
  b.Raw(plan.stub);
  built.base = b.Size();
  const std::uint16_t flags =
      static_cast<std::uint16_t>((plan.prev ? kFlagPrev : 0) | (plan.next ? kFlagNext : 0) |
                                 (plan.reserve ? kFlagReserve : 0));
  b.Raw("MSCF").U32(0).U32(0).U32(0).U32(0).U32(0).U8(3).U8(1);
  b.U16(plan.cFolders).U16(plan.entries.size()).U16(flags).U16(0x4F52).U16(plan.prev ? 1 : 0);
  if (plan.reserve) {
    const std::string reserve =
        plan.headerReserve.empty() ? std::string(plan.cbCFHeader, '\xA5') : plan.headerReserve;
    b.U16(reserve.size()).U8(plan.cbCFFolder).U8(plan.cbCFData).Raw(reserve);
  }
  built.prevNameAt = b.Size();
  for (const auto& neighbour : {plan.prev, plan.next}) {
    if (neighbour) b.Raw(neighbour->cabinet).U8(0).Raw(neighbour->disk).U8(0);
  }
  built.foldersAt = b.Size();
  for (std::uint16_t f = 0; f < plan.cFolders; ++f) {
    b.U32(0).U16(plan.withData ? 1 : 0).U16(0);
    b.Raw(std::string(plan.cbCFFolder, '\x5A'));
  }
  b.Raw(plan.beforeFiles);
  b.PatchLe(built.base + kHeaderCoffFiles, b.Size() - built.base, 4);
  std::vector<std::uint32_t> folderBytes(plan.cFolders);
  for (const Entry& e : plan.entries) {
    std::uint32_t offset = 0;
    if (e.iFolder < plan.cFolders) offset = folderBytes[e.iFolder]++;
    built.recordAt.push_back(b.Size());
    b.U32(1).U32(offset).U16(e.iFolder).U16(0x5A8D).U16(0x4ECF).U16(e.attribs);
    b.Raw(e.name).U8(0);
  }
  b.Raw(plan.afterFiles);
  if (plan.withData) {
    for (std::uint16_t f = 0; f < plan.cFolders; ++f) {
      b.PatchLe(built.foldersAt + f * (8u + plan.cbCFFolder), b.Size() - built.base, 4);
      b.U32(0).U16(folderBytes[f]).U16(folderBytes[f]).Raw(std::string(plan.cbCFData, '\x3C'));
      b.Raw(std::string(folderBytes[f], 'x'));
    }
  }
  b.PatchLe(built.base + kHeaderCbCabinet, b.Size() - built.base, 4);
  built.bytes = b.Str();
  return built;
}

inline CabPlan Plan(const std::vector<std::string>& names) {
  CabPlan plan;
  for (const std::string& name : names) plan.entries.emplace_back(name);
  return plan;
}

}  // namespace orvalen::test::cab
