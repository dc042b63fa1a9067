// The archive kinds: one table that identification and dispatch, the walk's choice of candidate
// files, the window's kind selector, the completion summary and orvalen-find's --kind all read.
// Adding a kind is one row here and one reader.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/hooks.h"
#include "core/language.h"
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
  std::string_view name;                // orvalen-find --kind: "zip"
  std::string_view comboText;           // the window's selector item: "ZIP"
  std::string_view summaryWord;         // "已搜索过12个 ZIP 压缩文档"
  std::string_view summaryWordEnglish;  // "Searched 12 ZIP archives"
  std::string_view description;         // orvalen-find --help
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

// "All kinds": the selector's last item, and orvalen-find's --kind all.
inline constexpr std::string_view kAllKindsComboText = "全部";
inline constexpr std::string_view kAllKindsName = "all";

// A --kind name ("zip", "ZIP" or ".zip"); "all" is not a kind.
std::optional<ArchiveKind> KindFromName(std::string_view name);
// The kind whose extension ends the file name (ignoring case), by name alone; kNone if none.
ArchiveKind KindOfFileName(std::string_view fileName);
// The file-name patterns of the walk's candidates for these kinds: "*.zip", "*.tar.gz", ...
std::vector<std::string> CandidatePatterns(std::span<const ArchiveKind> kinds);

// The window's selector: the kinds an item index stands for (none for no selection), and the
// kind's word in the summary: nothing for all kinds, "" for no selection.
std::vector<ArchiveKind> KindsOfFileType(int index);

// The FileType number Orvalen.ini keeps for a selector item, and back (-1 for no selection).
// "All kinds" keeps the 8 it had when it followed the first eight kinds, so a settings file
// written then opens as it was; the kinds added since take 9 on.
inline constexpr int kAllKindsFileType = 8;
int FileTypeOfSelectorItem(int item);
int SelectorItemOfFileType(int fileType);
std::optional<std::string_view> SummaryWordOfFileType(
    int index, TextLanguage language = TextLanguage::kChinese);

}  // namespace orvalen
