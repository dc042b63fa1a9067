#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "print/printer.h"

namespace orvalen {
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

std::string Json(const std::string& text) {
  std::string out;
  AppendJsonText(out, text);
  return out;
}

// Characters that are invisible yet turn, join or break the text around them: each is escaped
// byte by byte on the terminal and as \uXXXX in JSON, as control characters are.
TEST(OutputForms, FormatCharactersAndC1ControlsAreEscaped) {
  const struct {
    const char* text;
    const char* terminal;
    const char* json;
  } cases[] = {
      {"rlo\xE2\x80\xAEtxt.exe", "rlo\\xE2\\x80\\xAEtxt.exe", "\"rlo\\u202etxt.exe\""},
      {"a\xE2\x80\x8B", "a\\xE2\\x80\\x8B", "\"a\\u200b\""},  // zero-width space
      {"a\xE2\x80\x8F", "a\\xE2\\x80\\x8F", "\"a\\u200f\""},  // right-to-left mark
      {"a\xE2\x81\xA6"
       "b",
       "a\\xE2\\x81\\xA6b", "\"a\\u2066b\""},                 // left-to-right isolate
      {"a\xE2\x81\xA9", "a\\xE2\\x81\\xA9", "\"a\\u2069\""},  // pop directional isolate
      {"a\xE2\x80\xA8", "a\\xE2\\x80\\xA8", "\"a\\u2028\""},  // line separator
      {"a\xE2\x80\xA9", "a\\xE2\\x80\\xA9", "\"a\\u2029\""},  // paragraph separator
      {"\xEF\xBB\xBF"
       "a",
       "\\xEF\\xBB\\xBFa", "\"\\ufeffa\""},                                   // byte-order mark
      {"a\xC2\x85", "a\\xC2\\x85", "\"a\\u0085\""},                           // C1 control
      {"a\xF3\xA0\x80\x81", "a\\xF3\\xA0\\x80\\x81", "\"a\\udb40\\udc01\""},  // tag
      {"a\x1b\x7f", "a\\x1B\\x7F", "\"a\\u001b\\u007f\""},
      // Seen, so kept: letters, CJK, the no-break space, an emoji.
      {"\xC3\xA9\xE6\x8A\xA5\xC2\xA0\xF0\x9F\x98\x80",
       "\xC3\xA9\xE6\x8A\xA5\xC2\xA0\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE6\x8A\xA5\xC2\xA0\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Safe(c.text), c.terminal) << c.text;
    EXPECT_EQ(Json(c.text), c.json) << c.text;
  }
}

// JSON strings are Unicode: a path that is not UTF-8 is given as its bytes, so two files whose
// names differ only there don't come out the same.
TEST(OutputForms, JsonTextThatIsNotUtf8IsItsBytesInBase64) {
  EXPECT_EQ(Json("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Json("/d/bad\xFF.zip"), "{\"bytes\":\"L2QvYmFk/y56aXA=\"}");
  EXPECT_EQ(Json("/d/bad\xFE.zip"), "{\"bytes\":\"L2QvYmFk/i56aXA=\"}");
  EXPECT_EQ(Json("\xFF"), "{\"bytes\":\"/w==\"}");
  EXPECT_EQ(Json("\xFF\xFF"), "{\"bytes\":\"//8=\"}");
  EXPECT_EQ(Json("\xE6\x8A"), "{\"bytes\":\"5oo=\"}");  // cut short
}

}  // namespace
}  // namespace orvalen
