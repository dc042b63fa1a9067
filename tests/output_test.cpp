#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/output.h"

namespace orvalen::cli {
namespace {

// Byte by byte, for texts of ASCII bytes: printable ones as they are, the rest as \xNN.
std::string ReferenceAscii(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
      out += buf;
    }
  }
  return out;
}

std::string Safe(const std::string& text) {
  std::string out;
  AppendTerminalSafe(out, text);
  return out;
}

// Printable runs are copied eight bytes at a time: every byte that must be escaped is tried at
// every place in and around such a run.
TEST(AppendTerminalSafe, EveryControlByteAtEveryPlaceOfALongRun) {
  for (int b = 0; b < 0x80; ++b) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text = "abcdefghijklmnopqrst ~";
      text[at] = static_cast<char>(b);
      EXPECT_EQ(Safe(text), ReferenceAscii(text)) << "byte " << b << " at " << at;
    }
  }
}

TEST(AppendTerminalSafe, Utf8KeptInsideLongRunsOtherHighBytesEscaped) {
  EXPECT_EQ(Safe("0123456789报告abcdefgh.txt"), "0123456789报告abcdefgh.txt");
  EXPECT_EQ(Safe("0123456789\xFF"
                 "abcdefgh"),
            "0123456789\\xFFabcdefgh");
  EXPECT_EQ(Safe("01234567\xC2\x85"
                 "abcdefgh"),
            "01234567\\xC2\\x85abcdefgh");                    // C1 control
  EXPECT_EQ(Safe("abcdefgh\xE6\x8A"), "abcdefgh\\xE6\\x8A");  // cut short
}

}  // namespace
}  // namespace orvalen::cli
