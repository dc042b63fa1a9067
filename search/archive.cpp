#include "search/archive.h"

#include <array>
#include <cstdint>

#include "core/text.h"
#include "readers/readers.h"

namespace orvalen {

namespace {

constexpr std::string_view kZipSignature = "PK";
// Both end in a zero byte, so their length must come from the literal, not from strlen.
constexpr std::string_view kRarSignature{"Rar!\x1A\x07\x00", 7};
constexpr std::string_view kRar5Signature{"Rar!\x1A\x07\x01\x00", 8};
constexpr std::string_view kAceMark = "*ACE**";
constexpr std::size_t kAceSearchLength = 15;
constexpr std::string_view kCabSignature = "MSCF";
constexpr std::string_view kZipEndSignature = "PK\x05\x06";
constexpr std::uint64_t kZipEndSearchLength = 22 + 65535;

// A ZIP behind other data (a self-extractor stub, padding) still ends in its end record.
bool HasZipEndRecord(const ArchiveFile& file) {
  const std::uint64_t length = std::min(file.Size(), kZipEndSearchLength);
  std::string tail(static_cast<std::size_t>(length), '\0');
  if (!file.ReadAt(file.Size() - length, tail.data(), tail.size())) return false;
  return tail.find(kZipEndSignature) != std::string::npos;
}

bool SignatureFits(ArchiveKind kind, std::string_view head) {
  switch (kind) {
    case ArchiveKind::kZip:
      return head.starts_with(kZipSignature);
    case ArchiveKind::kRar:
      return head.starts_with(kRarSignature) || head.starts_with(kRar5Signature);
    case ArchiveKind::kAce:
      return head.size() >= kAceSearchLength &&
             head.substr(0, kAceSearchLength).find(kAceMark) != std::string_view::npos;
    case ArchiveKind::kCab:
      return head.starts_with(kCabSignature);
    case ArchiveKind::kNone:
      break;
  }
  return false;
}

}  // namespace

std::string_view KindExtension(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kZip:
      return ".zip";
    case ArchiveKind::kRar:
      return ".rar";
    case ArchiveKind::kAce:
      return ".ace";
    case ArchiveKind::kCab:
      return ".cab";
    case ArchiveKind::kNone:
      break;
  }
  return "";
}

std::optional<ArchiveKind> KindFromName(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  for (ArchiveKind kind :
       {ArchiveKind::kZip, ArchiveKind::kRar, ArchiveKind::kAce, ArchiveKind::kCab}) {
    if (EqualsIgnoringAsciiCase(name, KindExtension(kind).substr(1))) return kind;
  }
  return std::nullopt;
}

ArchiveKind DetectArchiveKind(const ArchiveFile& file, std::string_view fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const std::string_view extension = Extension(fileName);
  const std::optional<ArchiveKind> kind = KindFromName(extension);
  if (extension.empty() || !kind) return ArchiveKind::kNone;
  std::array<char, 16> head{};
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), head.size()));
  if (!file.ReadAt(0, head.data(), want)) return ArchiveKind::kNone;
  if (SignatureFits(*kind, std::string_view(head.data(), want))) return *kind;
  if (*kind == ArchiveKind::kZip && HasZipEndRecord(file)) return *kind;
  return ArchiveKind::kNone;
}

ArchiveKind DetectArchiveKind(const std::string& path) {
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  if (!file.IsOpen()) return ArchiveKind::kNone;
  return DetectArchiveKind(file, path);
}

ArchiveScan ListArchiveMatches(const NamePattern& pattern, const ArchiveFile& file,
                               std::string_view fileName, bool folderTarget, SearchHooks& hooks,
                               const NameEncoding& encoding) {
  ArchiveScan scan;
  scan.kind = DetectArchiveKind(file, fileName);
  ReadOutcome outcome;
  switch (scan.kind) {
    case ArchiveKind::kZip:
      outcome = ListZipMatches(file, pattern, folderTarget, hooks, encoding);
      break;
    case ArchiveKind::kAce:
      outcome = ListAceMatches(file, pattern, folderTarget, hooks, encoding);
      break;
    case ArchiveKind::kRar:
      outcome = ListRarMatches(file, pattern, folderTarget, hooks, encoding);
      break;
    case ArchiveKind::kCab:
      outcome = ListCabMatches(file, pattern, folderTarget, hooks, encoding);
      break;
    case ArchiveKind::kNone:
      return scan;
  }
  scan.matches = std::move(outcome.matches);
  scan.failure = std::move(outcome.problem);
  scan.legacyCodePage = std::move(outcome.legacyCodePage);
  return scan;
}

ArchiveScan ListArchiveMatches(std::string_view pattern, const std::string& path, bool folderTarget,
                               SearchHooks& hooks, const NameEncoding& encoding) {
  std::string error;
  const ArchiveFile file = ArchiveFile::Open(path, &error);
  if (!file.IsOpen()) {
    ArchiveScan scan;
    scan.failure = error;
    return scan;
  }
  return ListArchiveMatches(NamePattern(pattern), file, path, folderTarget, hooks, encoding);
}

}  // namespace orvalen
