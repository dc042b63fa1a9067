// The catalogue readers: each lists the entries of one open archive whose names match.
#pragma once

#include "core/hooks.h"
#include "core/query.h"
#include "readers/file.h"
#include "readers/matches.h"
#include "readers/names.h"

namespace orvalen {

// Each reader reads headers and names only, never packed data. It lets the hooks pump and polls
// the abort flag at every entry, and returns what it found so far when the flag is up or the
// catalogue turns out damaged. Names the format leaves in a legacy code page are read as the
// encoding says: detected per archive, or the page the user chose.
ReadOutcome ListZipMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks,
                           const NameEncoding& encoding = DefaultNameEncoding()) noexcept;
ReadOutcome ListRarMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks,
                           const NameEncoding& encoding = DefaultNameEncoding()) noexcept;
ReadOutcome ListAceMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks,
                           const NameEncoding& encoding = DefaultNameEncoding()) noexcept;
ReadOutcome ListCabMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks,
                           const NameEncoding& encoding = DefaultNameEncoding()) noexcept;

// The formats listed through libarchive, which we don't read ourselves.
enum class LibarchiveFormat { k7z, kTar, kIso };
// The same contract; a tar is decompressed when it is compressed (it has no catalogue), and the
// reader then also reports through hooks.Progress how much of the file it has read.
ReadOutcome ListLibarchiveMatches(const ArchiveFile& file, LibarchiveFormat format,
                                  const EntryMatcher& pattern, bool folderTarget,
                                  SearchHooks& hooks,
                                  const NameEncoding& encoding = DefaultNameEncoding()) noexcept;

}  // namespace orvalen
