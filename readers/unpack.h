// Unpacking the entries of an archive that are archives themselves, for a nested search, through
// libarchive: into memory, or into a private temporary file when they are larger, never past a
// limit, and never further than a compression ratio that only a bomb reaches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "readers/file.h"
#include "readers/libarchive_formats.h"

namespace orvalen {

inline constexpr std::uint64_t kDefaultNestedLimit = std::uint64_t{256} << 20;

struct UnpackLimits {
  // An entry that is, or claims to be, larger than this is not unpacked.
  std::uint64_t maxBytes = kDefaultNestedLimit;
  // Entries up to this size are kept in memory; larger ones go to an unnamed temporary file.
  std::uint64_t inMemoryBytes = std::uint64_t{8} << 20;
  // An entry may unpack to at most max(floorBytes, maxRatio * holderBytes), holderBytes being
  // the size of the archive that holds it. Archives inside archives are packed data already
  // and barely shrink again; a bomb shrinks by thousands.
  std::uint64_t holderBytes = 0;
  std::uint64_t maxRatio = 100;
  std::uint64_t floorBytes = std::uint64_t{4} << 20;
};

// Called for each wanted entry in archive order: unpacked is open when it could be unpacked, else
// problem says why not (one of the kInner kinds). It may read unpacked (and search in it) while
// the outer archive is open.
using UnpackedEntryFn =
    std::function<void(std::string_view path, const ArchiveFile& unpacked, FailureKind problem)>;

// Goes once through the archive and unpacks each entry whose path (as the readers list it:
// UTF-8, "\" between components) is in wanted; entries not met are reported kInnerNotFound at
// the end. The hooks are pumped and the abort flag polled between blocks. Returns why the archive
// itself could not be gone through (damaged), or kNone. legacyCodePage: the page the listing read
// names in that the archive stores in none (empty when it had none).
FailureKind UnpackEntries(const ArchiveFile& file, LibarchiveFormat format,
                          const std::vector<std::string>& wanted, const UnpackLimits& limits,
                          SearchHooks& hooks, const UnpackedEntryFn& found,
                          std::string_view legacyCodePage = {}) noexcept;

}  // namespace orvalen
