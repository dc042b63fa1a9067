#include "search/archive.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace orvalen {

ArchiveKind DetectArchiveKind(const ArchiveFile& file, std::string_view fileName) {
  const ArchiveKindInfo* info = FindKind(KindOfFileName(fileName));
  if (info == nullptr) return ArchiveKind::kNone;
  std::array<char, kSignatureHeadSize> head{};
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), head.size()));
  if (!file.ReadAt(0, head.data(), want)) return ArchiveKind::kNone;
  return info->signature(file, std::string_view(head.data(), want)) ? info->kind
                                                                    : ArchiveKind::kNone;
}

ArchiveKind DetectArchiveKind(const std::string& path) {
  const ArchiveFile file = ArchiveFile::Open(path, nullptr);
  if (!file.IsOpen()) return ArchiveKind::kNone;
  return DetectArchiveKind(file, path);
}

ArchiveScan ListArchiveMatches(const EntryMatcher& pattern, const ArchiveFile& file,
                               std::string_view fileName, bool folderTarget, SearchHooks& hooks,
                               const NameEncoding& encoding) {
  ArchiveScan scan;
  scan.kind = DetectArchiveKind(file, fileName);
  const ArchiveKindInfo* info = FindKind(scan.kind);
  if (info == nullptr) return scan;
  ReadOutcome outcome = info->reader(file, pattern, folderTarget, hooks, encoding);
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
  return ListArchiveMatches(NameGlobMatcher(pattern), file, path, folderTarget, hooks, encoding);
}

}  // namespace orvalen
