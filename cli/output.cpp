/*
 * Sends buffered standard output to a descriptor with write: Written writes once 64 KiB or more is
 * waiting, Flush writes everything, retrying partial and interrupted writes.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace orvalen::cli {

namespace {

constexpr std::size_t kWriteAt = 1U << 16;

}  // namespace

void Output::Written() {
  if (buffer_.size() >= kWriteAt) Flush();
}

bool Output::Flush() {
  std::size_t done = 0;
  while (!ended_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ended_ = true;
      error_ = n < 0 ? errno : EIO;
      // A closed pipe ends output with error 0, so ReaderGone is true.
      if (error_ == EPIPE) error_ = 0;
    }
  }
  buffer_.clear();
  return !ended_;
}

}  // namespace orvalen::cli
