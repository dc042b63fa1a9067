#include "cli/output.h"

#include <cstdio>

#include "search/text.h"

namespace orvalen::cli {

namespace {

void AppendHexEscape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

void AppendJsonEscape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", c);
  out += buf;
}

bool IsC1Control(std::string_view text, std::size_t i, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendHexEscape(out, c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = CharLength(text, i);
    if (length == 1 || IsC1Control(text, i, length)) {
      for (std::size_t k = 0; k < length; ++k) {
        AppendHexEscape(out, static_cast<unsigned char>(text[i + k]));
      }
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendJsonEscape(out, c);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      const std::size_t length = CharLength(text, i);
      if (length == 1) {
        out += "\\ufffd";
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  out += '"';
}

}  // namespace orvalen::cli
