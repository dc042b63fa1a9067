// Each format's signature, defined beside the format's reader, so that identification, the
// choice of libarchive's reader and extraction all know a format by the same bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "readers/file.h"

namespace orvalen {

// Whether the file is of the format, by its first bytes (head: up to kSignatureHeadSize of them,
// fewer when the file is shorter); the few formats whose mark lies further in read the file.
using SignatureCheck = bool (*)(const ArchiveFile& file, std::string_view head);
inline constexpr std::size_t kSignatureHeadSize = 512;

// zip.cpp: a ZIP record at the start ("PK"), or an end record in the last 64 KiB, which a ZIP
// behind other data (a self-extractor stub, padding) still has.
bool IsZipSignature(const ArchiveFile& file, std::string_view head);
// zip.cpp: a ZIP record that nothing else starts with: a local header, an empty archive's end
// record, a split archive's marker. No look at the end: a RAR that stores a ZIP as its last
// entry ends in the ZIP's end record.
bool StartsWithZipRecord(std::string_view head);
// rar.cpp: the marker block of RAR 1.5-4 or the signature of RAR5.
bool IsRarSignature(const ArchiveFile& file, std::string_view head);
// ace.cpp: the main header's magic where the reader looks for it at the start of the file.
bool IsAceSignature(const ArchiveFile& file, std::string_view head);
// cab.cpp: a cabinet that starts the file.
bool IsCabSignature(const ArchiveFile& file, std::string_view head);
// sevenzip.cpp: a 7z signature header at the start.
bool Is7zSignature(const ArchiveFile& file, std::string_view head);

// libarchive_formats.cpp, for the formats libarchive reads. A tar has no signature: a valid
// header block, or the magic of a compression a tar is wrapped in.
bool IsTarSignature(const ArchiveFile& file, std::string_view head);
// The first volume descriptor of an ISO 9660 image, at 32 KiB.
bool IsIsoSignature(const ArchiveFile& file, std::string_view head);
// An LZH header: its method ("-lh5-", "-lz4-") at offset 2.
bool IsLzhSignature(const ArchiveFile& file, std::string_view head);
bool IsCpioSignature(const ArchiveFile& file, std::string_view head);
bool IsXarSignature(const ArchiveFile& file, std::string_view head);
bool IsRpmSignature(const ArchiveFile& file, std::string_view head);
// An ar archive whose first member is debian-binary.
bool IsDebSignature(const ArchiveFile& file, std::string_view head);

}  // namespace orvalen
