// Which reader handles a file: by its extension and its first bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/catalogue_cache.h"
#include "core/hooks.h"
#include "core/query.h"
#include "readers/file.h"
#include "readers/matches.h"
#include "readers/names.h"
#include "search/kinds.h"

namespace orvalen {

// The kind that the file's name promises and its signature confirms; kNone otherwise.
ArchiveKind DetectArchiveKind(const ArchiveFile& file, std::string_view fileName);
ArchiveKind DetectArchiveKind(const std::string& path);

struct ArchiveScan {
  ArchiveKind kind = ArchiveKind::kNone;  // kNone: not an archive of the kind its name says
  MatchList matches;
  Failure failure;             // why the file could not be opened, or its catalogue not listed
  std::string legacyCodePage;  // the page its legacy names were read in; empty when none
};

ArchiveScan ListArchiveMatches(const EntryMatcher& pattern, const ArchiveFile& file,
                               std::string_view fileName, bool folderTarget, SearchHooks& hooks,
                               const NameEncoding& encoding = DefaultNameEncoding());
// The same through a store of catalogues: an archive whose identity is unchanged is answered
// from what is stored, any other is read (its whole catalogue recorded and stored), and the
// matches are decided by the same collector either way. The store holds names as detection
// reads them: with a code page the user chose, the archive is read and nothing is stored.
ArchiveScan ListArchiveMatches(CatalogueCache& cache, const ArchiveIdentity& identity,
                               const EntryMatcher& matcher, const CatalogueQuery& query,
                               const ArchiveFile& file, std::string_view fileName,
                               SearchHooks& hooks,
                               const NameEncoding& encoding = DefaultNameEncoding());
// Only the answer of the store: none when the archive has to be read.
std::optional<ArchiveScan> StoredArchiveMatches(CatalogueCache& cache,
                                                const ArchiveIdentity& identity,
                                                const EntryMatcher& matcher,
                                                const CatalogueQuery& query,
                                                const NameEncoding& encoding);
// Opens the file at path first.
ArchiveScan ListArchiveMatches(std::string_view pattern, const std::string& path, bool folderTarget,
                               SearchHooks& hooks,
                               const NameEncoding& encoding = DefaultNameEncoding());

}  // namespace orvalen
