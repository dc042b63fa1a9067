#include "readers/libarchive_source.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace orvalen {

namespace {

constexpr std::size_t kFirstBlock = 16 * 1024;
// Few calls for a stream, and still the abort flag polled many times a second.
constexpr std::size_t kLargestBlock = 256 * 1024;

}  // namespace

struct LibarchiveSource::Callbacks {
  static la_ssize_t Read(archive* a, void* data, const void** out) {
    auto& source = *static_cast<LibarchiveSource*>(data);
    const std::uint64_t size = source.file_.Size();
    source.furthest_ = std::max(source.furthest_, std::min(source.position_, size));
    if (!source.BeforeBlock(source.furthest_, size)) {
      archive_set_error(a, ECANCELED, "aborted");
      return ARCHIVE_FATAL;
    }
    if (source.position_ >= size) return 0;
    source.block_ = source.position_ == source.lastReadEnd_ && source.position_ > 0
                        ? std::min(source.block_ * 2, kLargestBlock)
                        : kFirstBlock;
    if (source.capacity_ < source.block_) {
      source.buffer_.reset();
      source.capacity_ = 0;
      source.buffer_.reset(new (std::nothrow) std::uint8_t[source.block_]);
      if (!source.buffer_) {
        archive_set_error(a, ENOMEM, "out of memory");
        return ARCHIVE_FATAL;
      }
      source.capacity_ = source.block_;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(source.block_, size - source.position_));
    if (!source.file_.ReadAt(source.position_, source.buffer_.get(), n)) {
      archive_set_error(a, EIO, "read error");
      return ARCHIVE_FATAL;
    }
    source.position_ += n;
    source.lastReadEnd_ = source.position_;
    *out = source.buffer_.get();
    return static_cast<la_ssize_t>(n);
  }

  // Moves over bytes without reading them; never past the end, so a short file shows as one.
  static la_int64_t Skip(archive* /*a*/, void* data, la_int64_t request) {
    auto& source = *static_cast<LibarchiveSource*>(data);
    const std::uint64_t size = source.file_.Size();
    if (request <= 0 || source.position_ >= size) return 0;
    const std::uint64_t n = std::min(static_cast<std::uint64_t>(request), size - source.position_);
    source.position_ += n;
    return static_cast<la_int64_t>(n);
  }

  static la_int64_t Seek(archive* /*a*/, void* data, la_int64_t offset, int whence) {
    auto& source = *static_cast<LibarchiveSource*>(data);
    std::int64_t base = 0;
    if (whence == SEEK_CUR) {
      base = static_cast<std::int64_t>(source.position_);
    } else if (whence == SEEK_END) {
      base = static_cast<std::int64_t>(source.file_.Size());
    } else if (whence != SEEK_SET) {
      return ARCHIVE_FATAL;
    }
    // Both lie within the file's 63-bit size range, so the sum can't overflow.
    if (offset > INT64_MAX / 2 || offset < INT64_MIN / 2) return ARCHIVE_FATAL;
    const std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > source.file_.Size()) {
      return ARCHIVE_FATAL;
    }
    source.position_ = static_cast<std::uint64_t>(target);
    return target;
  }
};

void LibarchiveSource::Attach(archive* a) {
  archive_read_set_read_callback(a, Callbacks::Read);
  archive_read_set_skip_callback(a, Callbacks::Skip);
  archive_read_set_seek_callback(a, Callbacks::Seek);
  archive_read_set_callback_data(a, this);
}

bool HookedSource::PumpAndCheckAbort() noexcept {
  if (aborted_) return true;
  locale_.Leave();
  try {
    hooks_.Pump();
    aborted_ = hooks_.Aborted();
  } catch (...) {
    aborted_ = true;  // out of memory in the hooks: stop as for an abort
  }
  locale_.Enter();
  return aborted_;
}

bool HookedSource::BeforeBlock(std::uint64_t furthest, std::uint64_t size) noexcept {
  if (PumpAndCheckAbort()) return false;
  if (!progress_) return true;
  locale_.Leave();
  try {
    hooks_.Progress(furthest, size);
  } catch (...) {
    // A status text that could not be made is no reason to stop.
  }
  locale_.Enter();
  return true;
}

void SupportInProcessFilters(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_compress(a);
  // Without liblz4 built in, libarchive would run the lz4 program instead.
  if (archive_liblz4_version() != nullptr) archive_read_support_filter_lz4(a);
}

}  // namespace orvalen
