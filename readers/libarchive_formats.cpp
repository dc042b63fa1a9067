#include "readers/libarchive_formats.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "readers/libarchive_source.h"
#include "readers/names.h"
#include "readers/signatures.h"

namespace orvalen {

namespace {

constexpr std::string_view kArMagic = "!<arch>\n";
constexpr std::size_t kArHeaderSize = 60;
constexpr std::size_t kArName = 0;
constexpr std::size_t kArNameLength = 16;
constexpr std::size_t kArSize = 48;
constexpr std::size_t kArSizeLength = 10;
constexpr std::size_t kArFmag = 58;
constexpr std::string_view kArFmagText = "`\n";
// A package holds debian-binary, control.tar.* and data.tar.*, and maybe a few signatures.
constexpr int kMaxDebianMembers = 16;
constexpr std::string_view kDebianBinary = "debian-binary";

// The formats in the order libarchive is offered them, each with the signature that decides alone
// that a file is of it. A tar, an ISO image and cpio have none: a tar no signature at all, an
// ISO image its mark 32 KiB in, cpio a few digits that a text may start with too.
struct FormatRow {
  LibarchiveFormat format;
  SignatureCheck leading;
};

bool IsZipAtStart(const ArchiveFile&, std::string_view head) {
  return StartsWithZipRecord(head);
}

constexpr std::array<FormatRow, 11> kFormats = {{
    {LibarchiveFormat::kZip, IsZipAtStart},
    {LibarchiveFormat::kRar, IsRarSignature},
    {LibarchiveFormat::kCab, IsCabSignature},
    {LibarchiveFormat::k7z, Is7zSignature},
    {LibarchiveFormat::kTar, nullptr},
    {LibarchiveFormat::kIso, nullptr},
    {LibarchiveFormat::kLzh, IsLzhSignature},
    {LibarchiveFormat::kCpio, nullptr},
    {LibarchiveFormat::kXar, IsXarSignature},
    {LibarchiveFormat::kRpm, IsRpmSignature},
    {LibarchiveFormat::kDeb, IsDebSignature},
}};
// Enough for every leading signature above.
constexpr std::size_t kLeadingHeadSize = 32;

constexpr std::size_t kLzhMethod = 2;
constexpr std::size_t kLzhMethodLength = 5;

// The first volume descriptor of an ISO 9660 image: sector 16, after its type byte.
constexpr std::uint64_t kIsoDescriptorId = 16 * 2048 + 1;
constexpr std::string_view kIsoSignature = "CD001";

// The ASCII headers (newc, crc, odc), then the old binary header's magic, 070707 in a 16-bit word
// of either byte order.
constexpr std::array<std::string_view, 5> kCpioSignatures = {
    "070701", "070702", "070707", std::string_view{"\xC7\x71", 2}, std::string_view{"\x71\xC7", 2}};
constexpr std::string_view kRpmLead{"\xED\xAB\xEE\xDB", 4};

// The streams a tar may be compressed in, by their magic numbers.
constexpr std::array<std::string_view, 7> kCompressedTarSignatures = {
    std::string_view{"\x1F\x8B", 2},  // gzip
    std::string_view{"BZh", 3},       // bzip2
    std::string_view{"\xFD"
                     "7zXZ\x00",
                     6},                      // xz
    std::string_view{"\x28\xB5\x2F\xFD", 4},  // zstd
    std::string_view{"LZIP", 4},              // lzip
    std::string_view{"\x1F\x9D", 2},          // compress (.Z)
    std::string_view{"\x04\x22\x4D\x18", 4},  // lz4 frame
};
constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kTarChecksum = 148;
constexpr std::size_t kTarChecksumLength = 8;
// An lzma-alone header: properties byte, then a 32-bit dictionary size.
constexpr unsigned kLzmaMaxProperties = 9 * 5 * 5;
constexpr std::size_t kLzmaHeader = 13;

// A tar header block: its checksum field holds the sum of its bytes, counting the field itself
// as blanks (old writers summed signed bytes). A block of zeros ends an archive: an empty tar.
bool IsTarHeader(std::string_view block) {
  if (block.size() < kTarBlock) return false;
  block = block.substr(0, kTarBlock);
  if (block.find_first_not_of('\0') == std::string_view::npos) return true;
  std::uint64_t stored = 0;
  std::size_t i = 0;
  const std::string_view field = block.substr(kTarChecksum, kTarChecksumLength);
  while (i < field.size() && field[i] == ' ') ++i;
  const std::size_t digitsFrom = i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    stored = stored * 8 + static_cast<unsigned>(field[i] - '0');
  }
  if (i == digitsFrom) return false;
  std::uint64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t k = 0; k < kTarBlock; ++k) {
    const bool inField = k >= kTarChecksum && k < kTarChecksum + kTarChecksumLength;
    const char c = inField ? ' ' : block[k];
    unsignedSum += static_cast<unsigned char>(c);
    signedSum += static_cast<signed char>(c);
  }
  return stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

bool IsLzmaAlone(std::string_view head) {
  if (head.size() < kLzmaHeader || static_cast<unsigned char>(head[0]) >= kLzmaMaxProperties) {
    return false;
  }
  std::uint32_t dictionary = 0;
  for (std::size_t i = 4; i >= 1; --i)
    dictionary = (dictionary << 8) | static_cast<unsigned char>(head[i]);
  // The sizes xz and lzma write: a power of two, or one and a half of one.
  for (std::uint32_t bit = 1U << 12; bit != 0 && bit <= (1U << 30); bit <<= 1) {
    if (dictionary == bit || dictionary == bit + bit / 2) return true;
  }
  return false;
}

// A decimal field of an ar header, space padded; nothing when it holds anything else.
std::optional<std::uint64_t> ArNumber(std::string_view field) {
  std::uint64_t value = 0;
  bool any = false;
  for (char c : field) {
    if (c == ' ') break;
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    any = true;
  }
  return any ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// The first member whose name starts with prefix, walking the ar headers forward only.
std::optional<DebianMember> FindDebianMember(const ArchiveFile& file, std::string_view prefix) {
  std::uint8_t magic[kArMagic.size()];
  if (!file.ReadAt(0, magic, sizeof magic) ||
      ByteView(magic, sizeof magic).Text(0, kArMagic.size()) != kArMagic) {
    return std::nullopt;
  }
  std::uint64_t at = kArMagic.size();
  for (int i = 0; i < kMaxDebianMembers; ++i) {
    std::uint8_t header[kArHeaderSize];
    if (!file.ReadAt(at, header, sizeof header)) return std::nullopt;
    const ByteView view(header, sizeof header);
    if (view.Text(kArFmag, kArFmagText.size()) != kArFmagText) return std::nullopt;
    const std::optional<std::uint64_t> size = ArNumber(view.Text(kArSize, kArSizeLength));
    const std::uint64_t data = at + kArHeaderSize;
    if (!size || data > file.Size() || *size > file.Size() - data) return std::nullopt;
    std::string_view name = view.Text(kArName, kArNameLength);
    while (!name.empty() && (name.back() == ' ' || name.back() == '/')) name.remove_suffix(1);
    if (name.starts_with(prefix)) return DebianMember{std::string(name), {data, *size}};
    at = data + *size + (*size & 1);  // members start on even offsets
  }
  return std::nullopt;
}

// LZH names are bytes in the code page of the system that wrote them, Shift_JIS mostly, unless
// the header names its code page or carries a UTF-16 name. libarchive turns them into text as it
// reads the header, and fails an entry whose bytes are not of the page it assumes (the locale's),
// so it is told to read them as ISO-8859-1, which maps every byte to the character of that number
// and back: the bytes come back whole. A header's own statement still wins in libarchive, and its
// names then hold characters beyond U+00FF.
constexpr const char* kLzhRawNames = "lha:hdrcharset=ISO-8859-1";

EntryName LzhNameOf(archive_entry* entry, std::string& scratch) {
  scratch.clear();
  const wchar_t* wide = archive_entry_pathname_w(entry);
  if (wide == nullptr) return {};
  bool unicode = false;
  for (const wchar_t* c = wide; *c != L'\0'; ++c) unicode |= static_cast<char32_t>(*c) > 0xFF;
  for (const wchar_t* c = wide; *c != L'\0'; ++c) {
    if (unicode) {
      AppendUtf8(scratch, static_cast<char32_t>(*c));
    } else {
      // A level-0 header's path separator is "\", which libarchive turns into "/", and so it
      // does with the second byte of a Shift_JIS character such as ソ (83 5C): the byte goes
      // back, and the decoding of the whole name tells the two apart.
      scratch += *c == L'/' ? '\\' : static_cast<char>(*c);
    }
  }
  return {scratch, unicode};
}

constexpr std::string_view kXarMagic = "xar!";
constexpr std::size_t kXarHeaderSize = 28;
constexpr std::size_t kXarHeaderSizeField = 4;
constexpr std::size_t kXarTocLengthCompressed = 8;
// Installers of many thousand files have tables of a few megabytes.
constexpr std::uint64_t kMaxXarToc = std::uint64_t{64} << 20;

std::uint64_t BigEndian(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

// The table of contents inflated, or nothing when it is damaged (libarchive then says so itself).
std::optional<std::string> InflatedXarToc(const ArchiveFile& file, FailureKind* refusal) {
  std::uint8_t header[kXarHeaderSize];
  if (!file.ReadAt(0, header, sizeof header)) return std::nullopt;
  const std::uint64_t headerSize = BigEndian(header + kXarHeaderSizeField, 2);
  const std::uint64_t compressed = BigEndian(header + kXarTocLengthCompressed, 8);
  if (compressed > kMaxXarToc) {
    *refusal = FailureKind::kCatalogueTooLarge;
    return std::nullopt;
  }
  if (headerSize > file.Size() || compressed > file.Size() - headerSize) return std::nullopt;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(compressed));
  if (!file.ReadAt(headerSize, in.data(), in.size())) return std::nullopt;
  // Whatever length the header declares: libarchive inflates the whole stream.
  std::string out;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = in.data();
  stream.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  constexpr std::size_t kChunk = 64 * 1024;
  while (status == Z_OK && out.size() <= kMaxXarToc) {
    const std::size_t before = out.size();
    out.resize(before + kChunk);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(kChunk);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + kChunk - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // cut short: what came
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  inflateEnd(&stream);
  if (out.size() > kMaxXarToc) {
    *refusal = FailureKind::kCatalogueTooLarge;
    return std::nullopt;
  }
  return out;
}

bool TagAt(std::string_view xml, std::size_t at, std::string_view tag) {
  if (xml.substr(at, tag.size()) != tag) return false;
  if (at + tag.size() == xml.size()) return false;
  const char next = xml[at + tag.size()];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/';
}

// Counts the <type> elements of each <file>, nested files apart: libarchive would never finish a
// file with two; and entities may expand to such a table.
FailureKind XarTocHazard(std::string_view xml) {
  std::vector<int> types;
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    if (xml.substr(at).starts_with("<!ENTITY")) return FailureKind::kUnsafeCatalogue;
    if (TagAt(xml, at, "<file")) {
      types.push_back(0);
    } else if (TagAt(xml, at, "</file")) {
      if (!types.empty()) types.pop_back();
    } else if (TagAt(xml, at, "<type") && !types.empty() && ++types.back() > 1) {
      return FailureKind::kUnsafeCatalogue;
    }
  }
  return FailureKind::kNone;
}

// Formats whose names are bytes in the writing system's own code page: tar and cpio (and so an
// RPM's payload and a package's data archive).
bool StoresRawNames(LibarchiveFormat format) {
  return format == LibarchiveFormat::kTar || format == LibarchiveFormat::kCpio ||
         format == LibarchiveFormat::kRpm || format == LibarchiveFormat::kDeb;
}

}  // namespace

EntryName NameOfEntry(archive_entry* entry, LibarchiveFormat format, std::string& scratch) {
  if (format == LibarchiveFormat::kLzh) return LzhNameOf(entry, scratch);
  if (!StoresRawNames(format)) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return {utf8, true};
  }
  if (const char* raw = archive_entry_pathname(entry)) return {raw, false};
  return {};
}

FailureKind LibarchiveHazard(const ArchiveFile& file, LibarchiveFormat format) {
  if (format != LibarchiveFormat::kXar) return FailureKind::kNone;
  std::uint8_t magic[kXarMagic.size()];
  if (!file.ReadAt(0, magic, sizeof magic) ||
      ByteView(magic, sizeof magic).Text(0, kXarMagic.size()) != kXarMagic) {
    return FailureKind::kNone;
  }
  FailureKind refusal = FailureKind::kNone;
  const std::optional<std::string> toc = InflatedXarToc(file, &refusal);
  return toc ? XarTocHazard(*toc) : refusal;
}

bool SupportLibarchiveFormat(archive* a, LibarchiveFormat format) {
  switch (format) {
    case LibarchiveFormat::kZip:
      // The seekable reader takes names and sizes from the central directory, as ours does.
      return archive_read_support_format_zip_seekable(a) == ARCHIVE_OK;
    case LibarchiveFormat::kRar:
      return archive_read_support_format_rar(a) == ARCHIVE_OK &&
             archive_read_support_format_rar5(a) == ARCHIVE_OK;
    case LibarchiveFormat::kCab:
      return archive_read_support_format_cab(a) == ARCHIVE_OK;
    case LibarchiveFormat::k7z:
      return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    case LibarchiveFormat::kIso:
      return archive_read_support_format_iso9660(a) == ARCHIVE_OK;
    case LibarchiveFormat::kLzh:
      return archive_read_support_format_lha(a) == ARCHIVE_OK &&
             archive_read_set_options(a, kLzhRawNames) == ARCHIVE_OK;
    case LibarchiveFormat::kCpio:
      return archive_read_support_format_cpio(a) == ARCHIVE_OK;
    case LibarchiveFormat::kXar:
      return archive_read_support_format_xar(a) == ARCHIVE_OK;
    case LibarchiveFormat::kRpm:
      // The rpm filter takes off the lead and headers; the payload is a compressed cpio.
      SupportInProcessFilters(a);
      return archive_read_support_filter_rpm(a) == ARCHIVE_OK &&
             archive_read_support_format_cpio(a) == ARCHIVE_OK;
    case LibarchiveFormat::kTar:
    case LibarchiveFormat::kDeb:
      SupportInProcessFilters(a);
      return archive_read_support_format_tar(a) == ARCHIVE_OK;
  }
  return false;
}

void SupportEveryLibarchiveFormat(archive* a) {
  for (const FormatRow& row : kFormats) {
    // A Debian package is read as the tar its data archive is: the tar covers it here.
    if (row.format != LibarchiveFormat::kDeb) SupportLibarchiveFormat(a, row.format);
  }
}

std::optional<LibarchiveFormat> LeadingLibarchiveFormat(const ArchiveFile& file) {
  char bytes[kLeadingHeadSize] = {};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, file.Size()));
  if (!file.ReadAt(0, bytes, n)) return std::nullopt;
  const std::string_view head(bytes, n);
  for (const FormatRow& row : kFormats) {
    if (row.leading != nullptr && row.leading(file, head)) return row.format;
  }
  return std::nullopt;
}

bool IsTarSignature(const ArchiveFile&, std::string_view head) {
  // Any name of the kind may carry any of the compressions: people rename files.
  for (std::string_view magic : kCompressedTarSignatures) {
    if (head.starts_with(magic)) return true;
  }
  return IsTarHeader(head) || IsLzmaAlone(head);
}

bool IsIsoSignature(const ArchiveFile& file, std::string_view) {
  char id[kIsoSignature.size()];
  return file.ReadAt(kIsoDescriptorId, id, sizeof id) &&
         std::string_view(id, sizeof id) == kIsoSignature;
}

bool IsLzhSignature(const ArchiveFile&, std::string_view head) {
  if (head.size() < kLzhMethod + kLzhMethodLength) return false;
  const std::string_view method = head.substr(kLzhMethod, kLzhMethodLength);
  return (method.starts_with("-lh") || method.starts_with("-lz")) && method[4] == '-';
}

bool IsCpioSignature(const ArchiveFile&, std::string_view head) {
  for (std::string_view magic : kCpioSignatures) {
    if (head.starts_with(magic)) return true;
  }
  return false;
}

bool IsXarSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kXarMagic);
}

bool IsRpmSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kRpmLead);
}

bool IsDebSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kArMagic) && head.substr(kArMagic.size()).starts_with(kDebianBinary);
}

std::optional<DebianMember> DebianDataArchive(const ArchiveFile& file) {
  return FindDebianMember(file, "data.tar");
}

std::optional<DebianMember> DebianControlArchive(const ArchiveFile& file) {
  return FindDebianMember(file, "control.tar");
}

}  // namespace orvalen
