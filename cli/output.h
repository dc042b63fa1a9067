// orvalen-find's standard output: the hits and the few other lines it prints there.
#pragma once

#include <string>

namespace orvalen::cli {

// A file descriptor written through a buffer, every write checked. A reader that went away
// (a closed pipe, as with `| head`) ends the output quietly; any other failure (a full disk,
// /dev/full) is kept for the caller to report. Either way nothing more is written.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Where the next bytes go; Flush or Written writes them out.
  std::string& Buffer() { return buffer_; }
  // Writes the buffer once it holds enough to be worth a write.
  void Written();
  // Writes everything buffered; false once the output has ended.
  bool Flush();

  bool Ended() const { return ended_; }
  bool ReaderGone() const { return ended_ && error_ == 0; }
  // The errno of the failed write, 0 when none failed (or only the reader went away).
  int Error() const { return error_; }

 private:
  int fd_;
  std::string buffer_;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace orvalen::cli
