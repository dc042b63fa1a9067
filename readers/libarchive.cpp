// 7z, tar (plain or compressed) and ISO 9660 catalogues, listed through libarchive. libarchive
// reads the file only through our callbacks, so every read is a positioned read of the open
// ArchiveFile, polls the abort flag and reports how far it has come. Entries are skipped with
// archive_read_data_skip, never read: 7z and ISO give their catalogues without touching the
// packed data, and only a compressed tar, which has no catalogue, is decompressed.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "readers/bytes.h"
#include "readers/libarchive_source.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/utf8_locale.h"

namespace orvalen {

namespace {

// Entries libarchive rejects one after another before the listing gives up on the file.
constexpr int kMaxFailedEntries = 16;
constexpr const char* kEncryptedHeaders = "encrypted headers";

constexpr std::string_view k7zSignature{"7z\xBC\xAF\x27\x1C", 6};
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::size_t kNextHeaderOffset = 12;
constexpr std::size_t kNextHeaderSize = 20;

bool SupportFormat(archive* a, LibarchiveFormat format) {
  switch (format) {
    case LibarchiveFormat::k7z:
      return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    case LibarchiveFormat::kIso:
      return archive_read_support_format_iso9660(a) == ARCHIVE_OK;
    case LibarchiveFormat::kTar:
      SupportInProcessFilters(a);
      return archive_read_support_format_tar(a) == ARCHIVE_OK;
  }
  return false;
}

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
  if (!view.StartsWith(0, k7zSignature)) return true;
  const std::uint64_t rest = file.Size() - kSignatureHeaderSize;
  const std::uint64_t offset = view.U64(kNextHeaderOffset);
  const std::uint64_t size = view.U64(kNextHeaderSize);
  return offset <= rest && size <= rest - offset;
}

// Why libarchive stopped: a catalogue it can't read without the password, or damage (for a
// file whose first bytes promised an archive of the kind, "not an archive" is damage too).
const char* Problem(archive* a) {
  const char* text = archive_error_string(a);
  if (text != nullptr && std::string_view(text).find("header is encrypted") != std::string::npos) {
    return kEncryptedHeaders;
  }
  return kProblemDamaged;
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

}  // namespace

ReadOutcome ListLibarchiveMatches(const ArchiveFile& file, LibarchiveFormat format,
                                  const EntryMatcher& pattern, bool folderTarget,
                                  SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  std::string problem;
  try {
    if (format == LibarchiveFormat::k7z && !SevenZipCatalogueFits(file)) {
      return {{}, kProblemDamaged, {}};
    }
    ScopedUtf8Locale locale;
    HookedSource source(file, hooks, locale, true);
    const ArchiveHandle handle(archive_read_new(), archive_read_free);
    archive* a = handle.get();
    if (a == nullptr || !SupportFormat(a, format)) {
      return {{}, "libarchive can't read this kind", {}};
    }
    source.Attach(a);
    // Whatever stops the listing early is the file's fault, except the user's abort.
    const auto stopped = [&] {
      if (!source.Aborted()) problem = Problem(a);
    };
    if (archive_read_open1(a) != ARCHIVE_OK) {
      stopped();
      return collector.Outcome(problem);
    }

    int failedInARow = 0;
    std::string dotless;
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
        problem = kProblemDamaged;
        if (++failedInARow > kMaxFailedEntries) break;
        continue;
      }
      failedInARow = 0;
      const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
      // A tar stores its names as bytes in the writing system's own code page ("/" is no byte of
      // a double-byte character, so the components hold); they are UTF-8 only when valid.
      const char* utf8 =
          format == LibarchiveFormat::kTar ? nullptr : archive_entry_pathname_utf8(entry);
      bool added = false;
      if (utf8 != nullptr) {
        const std::string_view name = WithoutDotComponents(utf8, dotless);
        added = !name.empty();
        if (added) collector.Add(name, isFolder);
      } else if (const char* raw = archive_entry_pathname(entry)) {
        const std::string_view name = WithoutDotComponents(raw, dotless);
        added = !name.empty();
        if (added) collector.AddStored(name, isFolder, {false, ""});
      }
      if (added && collector.Hit()) collector.SetDetails(Details(entry, format));
      if (archive_read_data_skip(a) == ARCHIVE_FATAL) {
        stopped();
        break;
      }
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome(problem);
}

}  // namespace orvalen
