// 7z, tar (plain or compressed) and ISO 9660 catalogues, listed through libarchive. libarchive
// reads the file only through our callbacks, so every read is a positioned read of the open
// ArchiveFile, polls the abort flag and reports how far it has come. Entries are skipped with
// archive_read_data_skip, never read: 7z and ISO give their catalogues without touching the
// packed data, and only a compressed tar, which has no catalogue, is decompressed.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "readers/bytes.h"
#include "readers/names.h"
#include "readers/readers.h"

namespace orvalen {

namespace {

// Reads start small, as a catalogue is read in a few places (the end of a 7z, the directories
// of an ISO image), and grow while they follow one another, as a compressed stream is read
// whole: then few calls, and still the abort flag polled many times a second.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 256 * 1024;
// Entries libarchive rejects one after another before the listing gives up on the file.
constexpr int kMaxFailedEntries = 16;
constexpr const char* kEncryptedHeaders = "encrypted headers";

constexpr std::string_view k7zSignature{"7z\xBC\xAF\x27\x1C", 6};
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::size_t kNextHeaderOffset = 12;
constexpr std::size_t kNextHeaderSize = 20;

// libarchive turns names into the current locale's text before it hands them out as UTF-8, so
// a name that the C locale can't hold (a 7z or Joliet name, a pax UTF-8 path) would be lost.
// Its calls therefore run under a UTF-8 locale on this thread only; the caller's locale is back
// whenever the hooks run.
class Utf8Locale {
 public:
  Utf8Locale() : utf8_(Shared()), caller_(::uselocale(static_cast<locale_t>(nullptr))) { Enter(); }
  ~Utf8Locale() { Leave(); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

  void Enter() {
    if (utf8_ != static_cast<locale_t>(nullptr)) ::uselocale(utf8_);
  }
  void Leave() {
    if (utf8_ != static_cast<locale_t>(nullptr)) ::uselocale(caller_);
  }

 private:
  // Made once and kept for the life of the process.
  static locale_t Shared() {
    static const locale_t utf8 =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
  }

  locale_t utf8_;
  locale_t caller_;
};

// What the callbacks share: the open file, the reading position and the hooks.
struct Source {
  Source(const ArchiveFile& f, SearchHooks& h, Utf8Locale& l) : file(f), hooks(h), locale(l) {}

  // Lets the hooks run under the caller's locale; true once the search is aborted, after which
  // nothing runs again however often libarchive calls back.
  bool PumpAndCheckAbort() {
    if (aborted) return true;
    locale.Leave();
    hooks.Pump();
    aborted = aborted || hooks.Aborted();
    locale.Enter();
    return aborted;
  }

  const ArchiveFile& file;
  SearchHooks& hooks;
  Utf8Locale& locale;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t capacity = 0;
  std::size_t block = kFirstBlock;
  std::uint64_t position = 0;
  std::uint64_t lastReadEnd = 0;
  std::uint64_t furthest = 0;
  bool aborted = false;
};

la_ssize_t ReadBlock(archive* a, void* data, const void** out) {
  auto& source = *static_cast<Source*>(data);
  try {
    // Between two blocks of a stream that is being decompressed: the one place a long listing
    // can be stopped and can show how far it is.
    if (source.PumpAndCheckAbort()) {
      archive_set_error(a, ECANCELED, "aborted");
      return ARCHIVE_FATAL;
    }
    const std::uint64_t size = source.file.Size();
    // The furthest point read so far: a 7z reader seeks back after its catalogue.
    source.furthest = std::max(source.furthest, std::min(source.position, size));
    source.locale.Leave();
    source.hooks.Progress(source.furthest, size);
    source.locale.Enter();
    if (source.position >= size) return 0;
    source.block = source.position == source.lastReadEnd && source.position > 0
                       ? std::min(source.block * 2, kLargestBlock)
                       : kFirstBlock;
    if (source.capacity < source.block) {
      source.buffer.reset();
      source.capacity = 0;
      source.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(source.block);
      source.capacity = source.block;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.block, size - source.position));
    if (!source.file.ReadAt(source.position, source.buffer.get(), n)) {
      archive_set_error(a, EIO, "read error");
      return ARCHIVE_FATAL;
    }
    source.position += n;
    source.lastReadEnd = source.position;
    *out = source.buffer.get();
    return static_cast<la_ssize_t>(n);
  } catch (...) {
    // Nothing may pass through libarchive's C frames.
    source.locale.Enter();
    archive_set_error(a, ENOMEM, "out of memory");
    return ARCHIVE_FATAL;
  }
}

// Moves over bytes without reading them; never past the end, so a short file shows as one.
la_int64_t SkipBytes(archive* /*a*/, void* data, la_int64_t request) {
  auto& source = *static_cast<Source*>(data);
  const std::uint64_t size = source.file.Size();
  if (request <= 0 || source.position >= size) return 0;
  const std::uint64_t n = std::min(static_cast<std::uint64_t>(request), size - source.position);
  source.position += n;
  return static_cast<la_int64_t>(n);
}

// Never past the end: a catalogue that lies beyond it is not there, and libarchive would set
// aside room for what it claims before finding out.
la_int64_t SeekTo(archive* /*a*/, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<Source*>(data);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<std::int64_t>(source.position);
  } else if (whence == SEEK_END) {
    base = static_cast<std::int64_t>(source.file.Size());
  } else if (whence != SEEK_SET) {
    return ARCHIVE_FATAL;
  }
  // Both lie within the file's 63-bit size range, so the sum can't overflow.
  if (offset > INT64_MAX / 2 || offset < INT64_MIN / 2) return ARCHIVE_FATAL;
  const std::int64_t target = base + offset;
  if (target < 0 || static_cast<std::uint64_t>(target) > source.file.Size()) return ARCHIVE_FATAL;
  source.position = static_cast<std::uint64_t>(target);
  return target;
}

bool SupportFormat(archive* a, LibarchiveFormat format) {
  switch (format) {
    case LibarchiveFormat::k7z:
      return archive_read_support_format_7zip(a) == ARCHIVE_OK;
    case LibarchiveFormat::kIso:
      return archive_read_support_format_iso9660(a) == ARCHIVE_OK;
    case LibarchiveFormat::kTar:
      // Only the decompressors libarchive has inside: never one that runs another program.
      archive_read_support_filter_gzip(a);
      archive_read_support_filter_bzip2(a);
      archive_read_support_filter_xz(a);
      archive_read_support_filter_lzma(a);
      archive_read_support_filter_lzip(a);
      archive_read_support_filter_zstd(a);
      archive_read_support_filter_compress(a);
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

using ArchiveHandle = std::unique_ptr<archive, decltype(&archive_read_free)>;

}  // namespace

ReadOutcome ListLibarchiveMatches(const ArchiveFile& file, LibarchiveFormat format,
                                  const NamePattern& pattern, bool folderTarget,
                                  SearchHooks& hooks) noexcept {
  MatchCollector collector(pattern, folderTarget);
  std::string problem;
  try {
    if (format == LibarchiveFormat::k7z && !SevenZipCatalogueFits(file)) {
      return {{}, kProblemDamaged};
    }
    Utf8Locale locale;
    Source source(file, hooks, locale);
    const ArchiveHandle handle(archive_read_new(), archive_read_free);
    archive* a = handle.get();
    if (a == nullptr || !SupportFormat(a, format)) return {{}, "libarchive can't read this kind"};
    archive_read_set_read_callback(a, ReadBlock);
    archive_read_set_skip_callback(a, SkipBytes);
    archive_read_set_seek_callback(a, SeekTo);
    archive_read_set_callback_data(a, &source);
    // Whatever stops the listing early is the file's fault, except the user's abort.
    const auto stopped = [&] {
      if (!source.aborted) problem = Problem(a);
    };
    if (archive_read_open1(a) != ARCHIVE_OK) {
      stopped();
      return {collector.Take(), problem};
    }

    int failedInARow = 0;
    std::string dotless;
    std::string decoded;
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
      std::string_view name;
      if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        name = utf8;
      } else if (const char* raw = archive_entry_pathname(entry)) {
        // Bytes that are not UTF-8 and that the format marks as nothing else.
        name = DecodeName(raw, decoded);
      }
      name = WithoutDotComponents(name, dotless);
      if (!name.empty()) collector.Add(name, archive_entry_filetype(entry) == AE_IFDIR);
      if (archive_read_data_skip(a) == ARCHIVE_FATAL) {
        stopped();
        break;
      }
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return {collector.Take(), problem};
}

}  // namespace orvalen
