// Archive bytes held in memory and opened through ArchiveFile, as the walk opens a file on disk:
// many thousands of variants cost no disk writes.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "readers/file.h"

namespace orvalen::test {

class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("orvalen-fixture", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      // No memfd: an unnamed file in the temporary folder serves as well.
      const char* tmp = std::getenv("TMPDIR");
      fd_ = ::open(tmp != nullptr ? tmp : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd_ < 0) std::abort();
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the contents with bytes and opens them read-only, as a regular file.
  ArchiveFile Open(std::string_view bytes) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    ArchiveFile file = ArchiveFile::Open(path_, nullptr);
    if (!file.IsOpen()) std::abort();
    return file;
  }

 private:
  int fd_;
  char path_[32] = {};
};

}  // namespace orvalen::test
