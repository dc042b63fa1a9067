// Read-only archive files with positioned reads.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/failure.h"
#include "readers/bytes.h"

namespace orvalen {

class ArchiveFile {
 public:
  ArchiveFile() = default;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ArchiveFile(ArchiveFile&& other) noexcept;
  ArchiveFile& operator=(ArchiveFile&& other) noexcept;
  ~ArchiveFile();

  // Opens a regular file for reading without ever blocking (FIFOs and devices are refused).
  // On failure the result is closed and *error holds the reason.
  static ArchiveFile Open(const std::string& path, Failure* error);
  // The same, relative to an open folder, so paths of any length work.
  static ArchiveFile OpenAt(int folderFd, const char* name, Failure* error);
  // An open file descriptor of a regular file, taken over (closed even on failure).
  static ArchiveFile Adopt(int fd, Failure* error);
  // A regular file's size, times and identity, without opening it: nothing can be read from
  // the result, which IsOpen calls closed. Empty when it is no regular file.
  static ArchiveFile DescribedAt(int folderFd, const char* name);
  // Whether it was described or opened: it has a size, times and identity.
  bool IsKnown() const { return IsOpen() || known_; }
  // The bytes [offset, offset + size) of another open file, read in place: an archive stored
  // inside an archive. It keeps the outer file's times and identity and outlives it.
  static ArchiveFile Window(const ArchiveFile& outer, std::uint64_t offset, std::uint64_t size);
  // Bytes held in memory (an inner archive unpacked), shared, never copied.
  static ArchiveFile InMemory(std::shared_ptr<const std::string> bytes);

  bool IsOpen() const { return fd_ >= 0 || memory_ != nullptr; }
  std::uint64_t Size() const { return size_; }
  std::int64_t ModifiedSeconds() const { return modified_; }
  std::int64_t ModifiedNanos() const { return modifiedNanos_; }
  // The file itself, whatever path or link led to it.
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }
  // The inode's change time in nanoseconds since 1970: unlike the modification time, no program
  // can set it back, so an archive rewritten and given its old time again still shows the change.
  std::int64_t ChangedNanos() const { return changedNanos_; }

  // Reads exactly n bytes at offset; false when fewer remain or the read fails.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t n) const;

 private:
  void Describe(const struct stat& st);

  int fd_ = -1;
  std::shared_ptr<const std::string> memory_;
  // Where this file's bytes start in fd_ or memory_; a window or memory is read only inside.
  std::uint64_t base_ = 0;
  bool bounded_ = false;
  std::uint64_t size_ = 0;
  std::int64_t modified_ = 0;
  std::int64_t modifiedNanos_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::int64_t changedNanos_ = 0;
  bool known_ = false;  // described without being opened
};

// Sequential access to an archive's headers through one reusable buffer, so a catalogue of
// many small records costs a few large reads.
class BlockReader {
 public:
  explicit BlockReader(const ArchiveFile& file, std::size_t blockSize = 256 * 1024)
      : file_(file), blockSize_(blockSize) {}

  // The n bytes at offset, valid until the next call; an empty view (Size() 0) when they are
  // not all inside the file. n == 0 gives an empty view.
  ByteView Get(std::uint64_t offset, std::size_t n) {
    // Inline: a catalogue walk asks for every record, and nearly every one is in the buffer.
    if (n != 0 && offset >= bufferStart_ && offset - bufferStart_ <= size_ &&
        n <= size_ - (offset - bufferStart_)) {
      return {buffer_.get() + (offset - bufferStart_), n};
    }
    return Fill(offset, n);
  }
  // Whether the n bytes at offset lie inside the file as opened.
  bool Inside(std::uint64_t offset, std::uint64_t n) const {
    return offset <= file_.Size() && n <= file_.Size() - offset;
  }

 private:
  ByteView Fill(std::uint64_t offset, std::size_t n);

  const ArchiveFile& file_;
  std::size_t blockSize_;
  // Not a vector: its bytes are always read over, so they need no zeroing first.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t bufferStart_ = 0;
};

}  // namespace orvalen
