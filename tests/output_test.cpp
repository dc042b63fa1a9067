/*
 * Writes one buffered hit to /dev/full and to a pipe with no reader, and checks that each failed
 * flush ends the output: a full device keeps ENOSPC, while a vanished reader is flagged with error
 * 0.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/output.h"

namespace orvalen::cli {
namespace {

TEST(Output, FailedWritesEndTheOutputAndAreKept) {
  // Without ignoring SIGPIPE, writing to the readerless pipe would kill the test process instead
  // of failing the write.
  std::signal(SIGPIPE, SIG_IGN);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Output toFull(full);
  toFull.Buffer() = "hit\n";
  EXPECT_FALSE(toFull.Flush());
  EXPECT_TRUE(toFull.Ended());
  EXPECT_FALSE(toFull.ReaderGone());
  EXPECT_EQ(toFull.Error(), ENOSPC);
  ::close(full);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);  // the reader went away
  Output toPipe(ends[1]);
  toPipe.Buffer() = "hit\n";
  EXPECT_FALSE(toPipe.Flush());
  EXPECT_TRUE(toPipe.ReaderGone());
  EXPECT_EQ(toPipe.Error(), 0);
  ::close(ends[1]);
}

}  // namespace
}  // namespace orvalen::cli
