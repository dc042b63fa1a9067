// The formats libarchive reads for us, in one place: the listing, the unpacking of inner archives
// and extraction each choose by this one list, so a kind added here is read the same in all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/hooks.h"
#include "readers/file.h"

struct archive;
struct archive_entry;

namespace orvalen {

enum class LibarchiveFormat { kZip, kRar, kCab, k7z, kTar, kIso, kLzh, kCpio, kXar, kRpm, kDeb };

// Lets a reading take the format, with the compressions it may be wrapped in, always by name:
// never libarchive's "all", whose mtree reader copies files named in the archive from this
// machine's disk, and whose filters may run other programs. A Debian package is read through
// its data archive (see DebianDataArchive), a tar. False when libarchive can't read the format.
bool SupportLibarchiveFormat(archive* a, LibarchiveFormat format);
// Why the file must not be given to libarchive, or kNone: a XAR whose table of contents gives one
// file two types makes libarchive 3.6 go round its list of hard links for ever (so one file of a
// few hundred bytes would stop a search for good), and one that declares entities may expand to
// such a table; a table of contents larger than any real one is refused too.
FailureKind LibarchiveHazard(const ArchiveFile& file, LibarchiveFormat format);

// An entry's name as the format stores it: UTF-8 that the format states (a 7z, ISO or XAR name,
// an LZH header's UTF-16 name or code page), or bytes in no stated code page (tar, cpio, most
// LZH), which are read as the archive's legacy names. Valid until scratch changes or the next
// entry is read; empty when libarchive gives no name.
struct EntryName {
  std::string_view bytes;
  bool unicode = false;
};
EntryName NameOfEntry(archive_entry* entry, LibarchiveFormat format, std::string& scratch);

// Every format of the list, for a file whose format its first bytes do not tell (a
// self-extractor, a compressed tar).
void SupportEveryLibarchiveFormat(archive* a);

// The format whose signature starts the file, when one of the list does (a tar has none).
std::optional<LibarchiveFormat> LeadingLibarchiveFormat(const ArchiveFile& file);

// A member of the ar archive a Debian package is: its name ("data.tar.xz") and where its bytes
// lie, stored as they are.
struct DebianMember {
  std::string name;
  StoredBytes bytes;
};
// The package's data archive (data.tar, .gz, .xz, .bz2, .zst, .lzma), whose entries are the
// package's files, or nothing when there is none or the ar archive is damaged before it.
std::optional<DebianMember> DebianDataArchive(const ArchiveFile& file);
// Its control archive (control.tar, .gz, .xz, .zst): the maintainer's scripts and lists.
std::optional<DebianMember> DebianControlArchive(const ArchiveFile& file);

}  // namespace orvalen
