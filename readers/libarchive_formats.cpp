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

struct Leading {
  std::string_view signature;
  LibarchiveFormat format;
};

// Only signatures that decide alone: a RAR that stores a ZIP as its last entry ends in a ZIP's end
// record, and libarchive would bid on that.
const std::array<Leading, 9> kLeading = {{
    {{"PK\x03\x04", 4}, LibarchiveFormat::kZip},
    {{"PK\x05\x06", 4}, LibarchiveFormat::kZip},
    {{"PK\x07\x08", 4}, LibarchiveFormat::kZip},
    {{"Rar!\x1A\x07", 6}, LibarchiveFormat::kRar},
    {"MSCF", LibarchiveFormat::kCab},
    {{"7z\xBC\xAF\x27\x1C", 6}, LibarchiveFormat::k7z},
    {"xar!", LibarchiveFormat::kXar},
    {{"\xED\xAB\xEE\xDB", 4}, LibarchiveFormat::kRpm},
    {"!<arch>\ndebian-binary", LibarchiveFormat::kDeb},
}};

constexpr std::size_t kLzhMethod = 2;
constexpr std::size_t kLzhMethodLength = 5;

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
  for (LibarchiveFormat format :
       {LibarchiveFormat::kZip, LibarchiveFormat::kRar, LibarchiveFormat::kCab,
        LibarchiveFormat::k7z, LibarchiveFormat::kTar, LibarchiveFormat::kIso,
        LibarchiveFormat::kLzh, LibarchiveFormat::kCpio, LibarchiveFormat::kXar,
        LibarchiveFormat::kRpm}) {
    SupportLibarchiveFormat(a, format);
  }
}

std::optional<LibarchiveFormat> LeadingLibarchiveFormat(const ArchiveFile& file) {
  char bytes[32] = {};
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, file.Size()));
  if (!file.ReadAt(0, bytes, n)) return std::nullopt;
  const std::string_view head(bytes, n);
  for (const Leading& leading : kLeading) {
    if (head.starts_with(leading.signature)) return leading.format;
  }
  if (StartsWithLzhHeader(head)) return LibarchiveFormat::kLzh;
  return std::nullopt;
}

bool StartsWithLzhHeader(std::string_view head) {
  if (head.size() < kLzhMethod + kLzhMethodLength) return false;
  const std::string_view method = head.substr(kLzhMethod, kLzhMethodLength);
  return (method.starts_with("-lh") || method.starts_with("-lz")) && method[4] == '-';
}

std::optional<DebianMember> DebianDataArchive(const ArchiveFile& file) {
  return FindDebianMember(file, "data.tar");
}

std::optional<DebianMember> DebianControlArchive(const ArchiveFile& file) {
  return FindDebianMember(file, "control.tar");
}

}  // namespace orvalen
