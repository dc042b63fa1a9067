// 7z, tar (plain or compressed), ISO 9660, LZH, cpio, XAR, RPM and Debian package catalogues,
// listed through libarchive. libarchive reads the file only through our callbacks, so every read
// is a positioned read of the open ArchiveFile, polls the abort flag and reports how far it has
// come. Entries are skipped with archive_read_data_skip, never read: 7z, ISO and XAR give their
// catalogues without touching the packed data, LZH and cpio are walked header by header, and only
// what has no catalogue (a compressed tar, an RPM's payload, a package's data archive) is
// decompressed.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "readers/bytes.h"
#include "readers/libarchive_formats.h"
#include "readers/libarchive_source.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/utf8_locale.h"

namespace orvalen {

namespace {

// Entries libarchive rejects one after another before the listing gives up on the file.
constexpr int kMaxFailedEntries = 16;

constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::size_t kNextHeaderOffset = 12;
constexpr std::size_t kNextHeaderSize = 20;

// The name with "." components dropped ("./a/b" is "a/b"; the root "." or "./" is empty).
std::string_view WithoutDotComponents(std::string_view name, std::string& scratch) {
  const auto isDot = [](std::string_view component) { return component == "."; };
  bool any = false;
  for (std::size_t from = 0; from <= name.size() && !any;) {
    const std::size_t end = std::min(name.find('/', from), name.size());
    any = isDot(name.substr(from, end - from));
    from = end + 1;
  }
  if (!any) return name;
  scratch.clear();
  for (std::size_t from = 0; from <= name.size();) {
    const std::size_t end = std::min(name.find('/', from), name.size());
    const std::string_view component = name.substr(from, end - from);
    if (!isDot(component) && !component.empty()) {
      if (!scratch.empty()) scratch += '/';
      scratch.append(component);
    }
    from = end + 1;
  }
  return scratch;
}

// A 7z archive's start header says where its catalogue lies and how long it is. libarchive
// allocates that length before it reads, so a catalogue that can't fit in the file is refused
// here. (A self-extractor does not start with the signature: libarchive finds its header.)
bool SevenZipCatalogueFits(const ArchiveFile& file) {
  std::uint8_t header[kSignatureHeaderSize];
  if (!file.ReadAt(0, header, sizeof header)) return true;
  const ByteView view(header, sizeof header);
  if (!Is7zSignature(file, view.Text(0, view.Size()))) return true;
  const std::uint64_t rest = file.Size() - kSignatureHeaderSize;
  const std::uint64_t offset = view.U64(kNextHeaderOffset);
  const std::uint64_t size = view.U64(kNextHeaderSize);
  return offset <= rest && size <= rest - offset;
}

// Why libarchive stopped: a catalogue it can't read without the password, or damage (for a
// file whose first bytes promised an archive of the kind, "not an archive" is damage too).
FailureKind Problem(archive* a) {
  const char* text = archive_error_string(a);
  if (text != nullptr && std::string_view(text).find("header is encrypted") != std::string::npos) {
    return FailureKind::kEncryptedHeaders;
  }
  return FailureKind::kDamaged;
}

// libarchive gives no packed size or method of its own: 7z packs streams of many entries, and a
// tar is compressed whole.
EntryDetails Details(archive_entry* entry, LibarchiveFormat format) {
  EntryDetails details;
  const char* target = archive_entry_symlink(entry);
  if (format == LibarchiveFormat::k7z && archive_entry_filetype(entry) == AE_IFLNK &&
      target != nullptr) {
    // 7z stores a link's target as the entry's data, which libarchive takes in and counts as 0.
    details.size = std::strlen(target);
  } else if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0) {
    details.size = static_cast<std::uint64_t>(archive_entry_size(entry));
  }
  if (archive_entry_mtime_is_set(entry) != 0) {
    details.modified = archive_entry_mtime(entry);
    const long nanos = archive_entry_mtime_nsec(entry);
    details.modifiedNanos =
        nanos > 0 && nanos < 1'000'000'000 ? static_cast<std::uint32_t>(nanos) : 0;
  }
  details.encryption = archive_entry_is_data_encrypted(entry) != 0
                           ? EntryDetails::Encryption::kEncrypted
                           : EntryDetails::Encryption::kNone;
  return details;
}

using ArchiveHandle = std::unique_ptr<archive, decltype(&archive_read_free)>;

// An LZH entry's method, from the name libarchive gives the format of the entry it read last
// ("lha -lh5-"), as static text.
const char* LzhMethod(const char* formatName) {
  static constexpr std::array<const char*, 12> kMethods = {"-lh0-", "-lh1-", "-lh4-", "-lh5-",
                                                           "-lh6-", "-lh7-", "-lhd-", "-lzs-",
                                                           "-lz4-", "-lz5-", "-lh2-", "-lh3-"};
  if (formatName == nullptr) return nullptr;
  const std::string_view text(formatName);
  for (const char* method : kMethods) {
    if (text.ends_with(method)) return method;
  }
  return nullptr;
}

// What LZH's writers used where the header says nothing: Japanese DOS and Windows.
constexpr LegacyNameRule kLzhNameRule{true, "CP932"};
constexpr LegacyNameRule kUnixNameRule{false, ""};

// Lists the entries of the archive in file into collector; returns the problem that stopped the
// listing early, or kNone.
FailureKind ListInto(const ArchiveFile& file, LibarchiveFormat format, MatchCollector& collector,
                     SearchHooks& hooks) {
  FailureKind problem = LibarchiveHazard(file, format);
  if (problem != FailureKind::kNone) return problem;
  ScopedUtf8Locale locale;
  HookedSource source(file, hooks, locale, true);
  const ArchiveHandle handle(archive_read_new(), archive_read_free);
  archive* a = handle.get();
  if (a == nullptr || !SupportLibarchiveFormat(a, format)) return FailureKind::kUnsupportedKind;
  source.Attach(a);
  // Whatever stops the listing early is the file's fault, except the user's abort.
  const auto stopped = [&] {
    if (!source.Aborted()) problem = Problem(a);
  };
  if (archive_read_open1(a) != ARCHIVE_OK) {
    stopped();
    return problem;
  }
  int failedInARow = 0;
  std::string dotless;
  std::string scratch;
  while (!source.PumpAndCheckAbort()) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL) {
      stopped();
      break;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      // This entry is lost but the next may not be; a run of them means the rest is lost.
      problem = FailureKind::kDamaged;
      if (++failedInARow > kMaxFailedEntries) break;
      continue;
    }
    failedInARow = 0;
    const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
    const EntryName stored = NameOfEntry(entry, format, scratch);
    const std::string_view name = WithoutDotComponents(stored.bytes, dotless);
    if (name.empty()) {
      // the root folder, or a name libarchive could not give
    } else if (stored.unicode) {
      collector.Add(name, isFolder);
    } else {
      collector.AddStored(name, isFolder,
                          format == LibarchiveFormat::kLzh ? kLzhNameRule : kUnixNameRule);
    }
    if (!name.empty() && collector.Hit()) {
      EntryDetails details = Details(entry, format);
      if (format == LibarchiveFormat::kLzh) details.method = LzhMethod(archive_format_name(a));
      collector.SetDetails(details);
    }
    if (archive_read_data_skip(a) == ARCHIVE_FATAL) {
      stopped();
      break;
    }
  }
  return problem;
}

// A Debian package: the entries of its data archive are its own. Its control archive is an
// archive inside it, looked into only in a nested search, where it is read in place.
FailureKind ListDebianPackage(const ArchiveFile& file, MatchCollector& collector,
                              SearchHooks& hooks) {
  const std::optional<DebianMember> data = DebianDataArchive(file);
  if (!data) return FailureKind::kDamaged;
  if (hooks.WantsInnerArchives()) {
    if (const std::optional<DebianMember> control = DebianControlArchive(file)) {
      hooks.InnerArchive(control->name, &control->bytes);
    }
  }
  const ArchiveFile window = ArchiveFile::Window(file, data->bytes.offset, data->bytes.size);
  if (!window.IsOpen()) return FailureKind::kDamaged;
  return ListInto(window, LibarchiveFormat::kDeb, collector, hooks);
}

}  // namespace

ReadOutcome ListLibarchiveMatches(const ArchiveFile& file, LibarchiveFormat format,
                                  const EntryMatcher& pattern, bool folderTarget,
                                  SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  FailureKind problem = FailureKind::kNone;
  try {
    if (format == LibarchiveFormat::k7z && !SevenZipCatalogueFits(file)) {
      return {{}, FailureKind::kDamaged, {}};
    }
    problem = format == LibarchiveFormat::kDeb ? ListDebianPackage(file, collector, hooks)
                                               : ListInto(file, format, collector, hooks);
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome(problem);
}

}  // namespace orvalen
