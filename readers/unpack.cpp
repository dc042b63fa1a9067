/*
 * Unpacks the wanted entries of an archive that libarchive reads, in one forward pass, and hands
 * each to the caller's callback as an in-memory buffer or an unlinked temporary file.
 * UnpackEntries narrows a Debian package to a window over its data member and checks hazards
 * first. It then opens libarchive over a hooked source under a thread-local UTF-8 locale and
 * compares each header's path, normalised by ListedPath, against the wanted set. Sink collects an
 * entry's data and spills it to a private file once it outgrows the in-memory limit. Each entry's
 * size is capped by both maxBytes and a ratio of the holder's size.
 */
#include "readers/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "readers/libarchive_formats.h"
#include "readers/libarchive_source.h"
#include "readers/matches.h"
#include "readers/names.h"
#include "readers/utf8_locale.h"

namespace orvalen {

namespace {

constexpr std::size_t kDataBlock = 64 * 1024;
// Headers that fail without being fatal are skipped, but the 17th such failure in a row ends the
// pass as damaged; any good header resets the count.
constexpr int kMaxFailedEntries = 16;

using ArchiveHandle = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The entry's path as the readers list it: "\" between components, no empty or "." ones.
std::string ListedPath(std::string_view name) {
  std::string path;
  // The loop runs up to and including name.size(), so the text after the last separator is still
  // taken. For example, "./a//b\c" yields the components ".", "a", "", "b" and "c", which become
  // "a\b\c". An empty name gives "".
  for (std::size_t from = 0; from <= name.size();) {
    std::size_t end = name.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(from, end - from);
    if (!component.empty() && component != ".") {
      if (!path.empty()) path += '\\';
      path.append(component);
    }
    from = end + 1;
  }
  return path;
}

// A file no other process can find: made private (0600) and unlinked at once.
int PrivateTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR that is not an absolute path is ignored in favour of /tmp.
  std::string pattern = (dir != nullptr && *dir == '/') ? dir : "/tmp";
  pattern += "/orvalen-nested-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  // Once unlinked, the file lives only through fd and disappears when the last descriptor to it is
  // closed.
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    // An interrupted write is retried. A write of zero bytes counts as failure, so the loop cannot
    // spin forever.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// The data of the current entry, held in memory up to a size, then in a temporary file.
class Sink {
 public:
  explicit Sink(std::uint64_t inMemoryBytes) : inMemory_(inMemoryBytes) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Add(const char* data, std::size_t n) {
    // Data stays in memory while the running total fits. With the 8 MiB default, exactly 8 MiB
    // stays in memory and one byte more spills. After the spill, fd_ is open and every later block
    // goes to the file.
    if (fd_ < 0 && bytes_->size() + n <= inMemory_) {
      bytes_->append(data, n);
      return true;
    }
    if (fd_ < 0) {
      fd_ = PrivateTemporaryFile();
      // The buffered bytes are written before the new block, so the file holds the entry's data in
      // order. If the file cannot be made or written, Add returns false, which the caller reports
      // as kInnerNoRoom.
      if (fd_ < 0 || !WriteAll(fd_, bytes_->data(), bytes_->size())) return false;
      bytes_->clear();
      bytes_->shrink_to_fit();
    }
    return WriteAll(fd_, data, n);
  }

  ArchiveFile Finish() {
    if (fd_ < 0) return ArchiveFile::InMemory(std::move(bytes_));
    // std::exchange leaves fd_ at -1, so the destructor does not close the descriptor now owned by
    // the returned file. Because bytes_ is moved out on the other branch, Finish is meant to be
    // called once.
    return ArchiveFile::Adopt(std::exchange(fd_, -1), nullptr);
  }

 private:
  std::uint64_t inMemory_;
  std::shared_ptr<std::string> bytes_ = std::make_shared<std::string>();
  int fd_ = -1;
};

}  // namespace

FailureKind UnpackEntries(const ArchiveFile& outer, LibarchiveFormat format,
                          const std::vector<std::string>& wanted, const UnpackLimits& limits,
                          SearchHooks& hooks, const UnpackedEntryFn& found,
                          std::string_view legacyCodePage) noexcept {
  FailureKind problem = FailureKind::kNone;
  try {
    // Holds the wanted paths not yet reported. Duplicates in wanted collapse here, and the pass
    // stops as soon as the set is empty.
    std::unordered_set<std::string> missing(wanted.begin(), wanted.end());
    // A Debian package's entries are those of its data archive, stored in it as they are.
    const std::optional<DebianMember> data =
        format == LibarchiveFormat::kDeb ? DebianDataArchive(outer) : std::nullopt;
    if (format == LibarchiveFormat::kDeb && !data) return FailureKind::kDamaged;
    if (const FailureKind hazard = LibarchiveHazard(outer, format); hazard != FailureKind::kNone) {
      return hazard;
    }
    const ArchiveFile window =
        data ? ArchiveFile::Window(outer, data->bytes.offset, data->bytes.size) : ArchiveFile();
    const ArchiveFile& file = data ? window : outer;
    ScopedUtf8Locale locale;
    HookedSource source(file, hooks, locale, false);
    // Calls found under the caller's locale; whatever it throws ends this archive's unpacking.
    const auto report = [&](std::string_view path, const ArchiveFile& unpacked, FailureKind why) {
      missing.erase(std::string(path));
      locale.Leave();
      try {
        found(path, unpacked, why);
      } catch (...) {
        locale.Enter();
        throw;
      }
      locale.Enter();
    };
    const ArchiveHandle handle(archive_read_new(), archive_read_free);
    archive* a = handle.get();
    if (a == nullptr || !SupportLibarchiveFormat(a, format)) return FailureKind::kUnsupportedKind;
    source.Attach(a);
    const std::uint64_t ratio = std::max<std::uint64_t>(limits.maxRatio, 1);
    const std::uint64_t byRatio =
        limits.holderBytes > UINT64_MAX / ratio ? UINT64_MAX : limits.holderBytes * ratio;
    const std::uint64_t ratioCap = std::max(limits.floorBytes, byRatio);
    const std::uint64_t cap = std::min(limits.maxBytes, ratioCap);
    bool stop = archive_read_open1(a) != ARCHIVE_OK;
    // An open that failed because of an abort is not reported as damage.
    if (stop && !source.Aborted()) problem = FailureKind::kDamaged;
    int failedInARow = 0;
    std::string decoded;
    std::string lzhBytes;
    auto buffer = std::make_unique_for_overwrite<char[]>(kDataBlock);
    while (!stop && !missing.empty() && !source.PumpAndCheckAbort()) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(a, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status == ARCHIVE_FATAL ||
          (status != ARCHIVE_OK && status != ARCHIVE_WARN && ++failedInARow > kMaxFailedEntries)) {
        if (!source.Aborted()) problem = FailureKind::kDamaged;
        break;
      }
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) continue;
      failedInARow = 0;
      // An LZH name comes as its stored bytes unless the header stated its encoding.
      const bool lzh = format == LibarchiveFormat::kLzh;
      const EntryName lzhName = lzh ? NameOfEntry(entry, format, lzhBytes) : EntryName{};
      std::string_view name;
      if (lzh) {
        name = lzhName.unicode ? lzhName.bytes : DecodeName(lzhName.bytes, decoded);
      } else if (const char* utf8 = archive_entry_pathname_utf8(entry)) {
        name = utf8;
      } else if (const char* raw = archive_entry_pathname(entry)) {
        name = DecodeName(raw, decoded);
      }
      std::string path = ListedPath(name);
      // The legacy code page is tried only when the UTF-8 path is not wanted.
      if (missing.count(path) == 0 && !legacyCodePage.empty()) {
        // Listed in the code page the listing read the archive's legacy names in.
        if (lzh && !lzhName.unicode) {
          path = ListedPath(DecodeWithCodePage(lzhName.bytes, legacyCodePage));
        } else if (const char* raw = lzh ? nullptr : archive_entry_pathname(entry)) {
          path = ListedPath(DecodeWithCodePage(raw, legacyCodePage));
        }
      }
      if (archive_entry_filetype(entry) != AE_IFREG || missing.count(path) == 0) continue;
      const ArchiveFile none;
      // The declared size is checked before any data is read. Above maxBytes the entry is too
      // large; above only the ratio cap it is taken for a bomb.
      if (archive_entry_size_is_set(entry) != 0 &&
          static_cast<std::uint64_t>(archive_entry_size(entry)) > cap) {
        const bool tooLarge =
            static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.maxBytes;
        report(path, none, tooLarge ? FailureKind::kInnerTooLarge : FailureKind::kInnerBomb);
        continue;
      }
      if (archive_entry_is_data_encrypted(entry) != 0) {
        report(path, none, FailureKind::kInnerEncrypted);
        continue;
      }
      Sink sink(limits.inMemoryBytes);
      std::uint64_t total = 0;
      FailureKind why = FailureKind::kNone;
      while (why == FailureKind::kNone) {
        const la_ssize_t got = archive_read_data(a, buffer.get(), kDataBlock);
        if (got == 0) break;
        if (got < 0 || source.PumpAndCheckAbort()) {
          why = FailureKind::kInnerUnreadable;
          break;
        }
        total += static_cast<std::uint64_t>(got);
        // The bytes actually read are counted as well, since a declared size may be absent or
        // false, and nothing past the cap reaches the sink.
        if (total > cap) {
          why = total > limits.maxBytes ? FailureKind::kInnerTooLarge : FailureKind::kInnerBomb;
        } else if (!sink.Add(buffer.get(), static_cast<std::size_t>(got))) {
          why = FailureKind::kInnerNoRoom;
        }
      }
      // On abort, the entry is dropped without a report and the pass ends.
      if (source.Aborted()) break;
      if (why != FailureKind::kNone) {
        report(path, none, why);
        continue;
      }
      const ArchiveFile unpacked = sink.Finish();
      report(path, unpacked,
             unpacked.IsOpen() ? FailureKind::kNone : FailureKind::kInnerUnreadable);
    }
    // Not-found reports are made only when the pass ended without abort or damage.
    if (!source.Aborted() && problem == FailureKind::kNone) {
      // In the order asked, which is the catalogue's.
      for (const std::string& path : wanted) {
        if (missing.count(path) != 0) report(path, ArchiveFile(), FailureKind::kInnerNotFound);
      }
    }
  } catch (...) {
    // Out of memory: what was unpacked was reported.
  }
  return problem;
}

}  // namespace orvalen
