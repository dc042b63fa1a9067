// The archive kinds: one table that identification and dispatch, the walk's choice of candidate
// files, the unpacking of archives inside archives, orvalen-find's --kind and the window's kind
// selector all read. It holds no words for people: orvalen-find and the window each word a kind
// by its name. Adding a kind is one row here, its reader with its signature, and its words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "core/query.h"
#include "readers/file.h"
#include "readers/libarchive_formats.h"
#include "readers/matches.h"
#include "readers/names.h"
#include "readers/signatures.h"
#include "readers/unpack.h"

namespace orvalen {

enum class ArchiveKind {
  kNone,
  kZip,
  kRar,
  kAce,
  kCab,
  k7z,
  kTar,
  kIso,
  kZipFamily,
  kLzh,
  kCpio,
  kXar,
  kRpm,
  kDeb
};

// Names the archive leaves in a legacy code page are read as the encoding says.
using CatalogueReader = ReadOutcome (*)(const ArchiveFile&, const EntryMatcher&, bool, SearchHooks&,
                                        const NameEncoding&) noexcept;

struct ArchiveKindInfo {
  ArchiveKind kind;
  // Stable: orvalen-find's --kind, the index's record of an archive's kind, and the key of the
  // words the faces have for the kind.
  std::string_view name;
  // With the dot, as usually written; matched at the end of a file name, ignoring case.
  std::span<const std::string_view> extensions;
  // Whether the file's first bytes confirm the kind: the format's signature, from its reader.
  SignatureCheck signature;
  CatalogueReader reader;
  // How libarchive unpacks the kind's entries (archives inside it); none for a kind it can't.
  std::optional<LibarchiveFormat> unpack;
};

// Every kind in the order of the window's selector, whose item index is the FileType setting:
// ZIP, RAR, ACE, CAB first, as they always were, new kinds after them.
std::span<const ArchiveKindInfo> ArchiveKinds();
const ArchiveKindInfo* FindKind(ArchiveKind kind);
std::vector<ArchiveKind> AllArchiveKinds();

// A --kind name ("zip", "ZIP" or ".zip"); "all" is not a kind.
std::optional<ArchiveKind> KindFromName(std::string_view name);
// The kind whose extension ends the file name (ignoring case), by name alone; kNone if none.
ArchiveKind KindOfFileName(std::string_view fileName);
// The file-name patterns of the walk's candidates for these kinds: "*.zip", "*.tar.gz", ...
std::vector<std::string> CandidatePatterns(std::span<const ArchiveKind> kinds);

// The window's selector: the kinds an item index stands for (none for no selection); the item
// after the last kind stands for all of them.
std::vector<ArchiveKind> KindsOfFileType(int index);

// The FileType number Orvalen.ini keeps for a selector item, and back (-1 for no selection).
// "All kinds" keeps the 8 it had when it followed the first eight kinds, so a settings file
// written then opens as it was; the kinds added since take 9 on.
inline constexpr int kAllKindsFileType = 8;
int FileTypeOfSelectorItem(int item);
int SelectorItemOfFileType(int fileType);

}  // namespace orvalen
