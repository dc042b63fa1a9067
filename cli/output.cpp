#include "cli/output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "search/rows.h"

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

// High bits set where a byte of w is not 0x20-0x7E: below 0x20, with the high bit, or 0x7F (the
// classic "has a byte less than" and "has a zero byte" tests, exact as a yes or no).
std::uint64_t NotPrintable(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
  const std::uint64_t del = w ^ (kOnes * 0x7F);
  const std::uint64_t is7F = (del - kOnes) & ~del & kHigh;
  return (w & kHigh) | below20 | is7F;
}

// Whether every byte is printable ASCII, eight at a time, the last eight overlapping.
bool AllPrintableAscii(std::string_view text) {
  if (text.size() < 8) {
    for (const char c : text) {
      if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
  }
  const auto word = [&text](std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + at, sizeof w);
    return w;
  };
  std::uint64_t bad = NotPrintable(word(text.size() - 8));
  for (std::size_t i = 0; i + 8 <= text.size(); i += 8) bad |= NotPrintable(word(i));
  return bad == 0;
}

bool IsC1Control(std::string_view text, std::size_t i, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::string_view text) {
  // Nearly every name is printable ASCII through and through.
  if (AllPrintableAscii(text)) {
    out.append(text);
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    if (run > i) {
      out.append(text.substr(i, run - i));
      i = run;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      AppendHexEscape(out, c);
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

void AppendJsonHit(std::string& out, const ArchiveRecord& archive, std::string_view entry) {
  out += "{\"name\":";
  AppendJsonString(out, RowName(entry));
  out += ",\"archive\":";
  AppendJsonString(out, archive.path);
  out += ",\"modified\":";
  AppendJsonString(out, FormatFileTime(archive.modified));
  out += ",\"size\":" + std::to_string(archive.size);
  out += ",\"path_in_archive\":";
  AppendJsonString(out, RowPathInArchive(entry));
  out += ",\"entry\":";
  AppendJsonString(out, entry);
  out += '}';
}

}  // namespace orvalen::cli
