/*
 * ArchiveFile reaches its bytes in one of three ways: an owned descriptor, a shared in-memory
 * string, or a bounded window onto either, where base_ shifts offsets and size_ caps them. Open
 * goes through OpenAt to Adopt, which stats the descriptor, refuses anything but a regular file
 * and lets Describe record size, times and identity; DescribedAt records the same without opening
 * anything. ReadAt picks its path from that state, and BlockReader::Fill reads through it into one
 * reusable buffer, fetching more than asked so that later Get calls are served from memory.
 */
#include "readers/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orvalen {

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      memory_(std::move(other.memory_)),
      base_(other.base_),
      bounded_(other.bounded_),
      size_(other.size_),
      modified_(other.modified_),
      modifiedNanos_(other.modifiedNanos_),
      device_(other.device_),
      inode_(other.inode_),
      changedNanos_(other.changedNanos_),
      known_(other.known_) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
  if (this != &other) {
    // Releases the descriptor held before; the self-move test above keeps this from closing the
    // one about to be taken.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    memory_ = std::move(other.memory_);
    base_ = other.base_;
    bounded_ = other.bounded_;
    size_ = other.size_;
    modified_ = other.modified_;
    modifiedNanos_ = other.modifiedNanos_;
    device_ = other.device_;
    inode_ = other.inode_;
    changedNanos_ = other.changedNanos_;
    known_ = other.known_;
  }
  return *this;
}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) ::close(fd_);
}

ArchiveFile ArchiveFile::Open(const std::string& path, Failure* error) {
  return OpenAt(AT_FDCWD, path.c_str(), error);
}

ArchiveFile ArchiveFile::OpenAt(int folderFd, const char* name, Failure* error) {
  ArchiveFile file;
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (error != nullptr) *error = Failure::System(errno);
    return file;
  }
  return Adopt(fd, error);
}

void ArchiveFile::Describe(const struct stat& st) {
  size_ = static_cast<std::uint64_t>(st.st_size);
  modified_ = st.st_mtim.tv_sec;
  modifiedNanos_ = st.st_mtim.tv_nsec;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // One count of nanoseconds; for example, 2 s and 5 ns give 2000000005.
  changedNanos_ = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

ArchiveFile ArchiveFile::Adopt(int fd, Failure* error) {
  ArchiveFile file;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (error != nullptr) *error = Failure::System(errno);
    ::close(fd);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error != nullptr) *error = FailureKind::kNotRegularFile;
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  file.Describe(st);
  return file;
}

ArchiveFile ArchiveFile::DescribedAt(int folderFd, const char* name) {
  ArchiveFile file;
  struct stat st {};
  // Flags 0 follow a symbolic link, so a link is described by its target; anything else leaves the
  // result neither open nor known.
  if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return file;
  file.Describe(st);
  file.known_ = true;
  return file;
}

ArchiveFile ArchiveFile::Window(const ArchiveFile& outer, std::uint64_t offset,
                                std::uint64_t size) {
  ArchiveFile file;
  // Written as a subtraction so offset + size cannot wrap: with outer size 100, offset 90 and size
  // 20, 20 > 10 refuses it.
  if (!outer.IsOpen() || offset > outer.size_ || size > outer.size_ - offset) return file;
  if (outer.fd_ >= 0) {
    // A duplicate of its own, which it closes itself, is what lets the window outlive the outer
    // file; the shared memory_ does the same for memory.
    file.fd_ = ::fcntl(outer.fd_, F_DUPFD_CLOEXEC, 0);
    if (file.fd_ < 0) return file;
  }
  file.memory_ = outer.memory_;
  // Adding to the outer base_ makes a window inside a window land at the right place.
  file.base_ = outer.base_ + offset;
  file.bounded_ = true;
  file.size_ = size;
  file.modified_ = outer.modified_;
  file.modifiedNanos_ = outer.modifiedNanos_;
  file.device_ = outer.device_;
  file.inode_ = outer.inode_;
  return file;
}

ArchiveFile ArchiveFile::InMemory(std::shared_ptr<const std::string> bytes) {
  ArchiveFile file;
  if (bytes == nullptr) return file;
  file.size_ = bytes->size();
  file.memory_ = std::move(bytes);
  file.bounded_ = true;
  return file;
}

bool ArchiveFile::ReadAt(std::uint64_t offset, void* out, std::size_t n) const {
  if (bounded_) {
    if (offset > size_ || n > size_ - offset) return false;
    offset += base_;
  }
  if (memory_ != nullptr) {
    // With n 0, memcpy is never handed out, which may be null.
    if (n != 0) std::memcpy(out, memory_->data() + offset, n);
    return true;
  }
  if (fd_ < 0) return false;
  auto* dest = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < n) {
    const std::uint64_t at = offset + done;
    // Refuses an offset that wrapped or that off_t cannot hold.
    if (at < offset || at > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const ssize_t got = ::pread(fd_, dest + done, n - done, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // End of file before n bytes means the file is now shorter than when it was described.
    if (got == 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

ByteView BlockReader::Fill(std::uint64_t offset, std::size_t n) {
  if (n == 0 || !Inside(offset, n)) return {};
  // At least a block, but never past the end: with a 256 KiB block, a 1000000-byte file, offset
  // 900000 and n 40, want is 100000.
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(n, blockSize_), file_.Size() - offset));
  if (want > capacity_) {
    // The old buffer is freed first, and capacity_ is 0 while allocating, so a throw leaves no
    // stale capacity.
    buffer_.reset();
    capacity_ = 0;
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    capacity_ = want;
  }
  // Zero until a read succeeds, so after a failure Get's test finds nothing buffered.
  size_ = 0;
  bufferStart_ = offset;
  if (file_.ReadAt(offset, buffer_.get(), want)) {
    size_ = want;
  } else if (file_.ReadAt(offset, buffer_.get(), n)) {
    size_ = n;  // the file shrank since it was opened: keep what can still be read
  } else {
    return {};
  }
  return {buffer_.get(), n};
}

}  // namespace orvalen
