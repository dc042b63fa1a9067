/*
 * Turns search hits into output lines: tab-separated and escaped for a terminal, one JSON object
 * per line, or NUL-terminated raw fields. Terminal text keeps printable ASCII and visible UTF-8
 * characters and writes every other byte as \xNN. JSON text escapes quotes, backslashes, controls
 * and hidden characters, and a name that is not valid UTF-8 becomes an object holding its bytes in
 * base64. HitPrinter chooses the form for each hit and caches the escaped path of the last archive
 * it printed.
 */
#include "print/printer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "core/unicode.h"
#include "search/rows.h"

namespace orvalen {

namespace {

void AppendHexEscape(std::string& out, unsigned char c) {
  char buf[8];
  // Writes four characters, such as \x1B, in uppercase hex; eight bytes hold them and the
  // terminating NUL.
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

void AppendJsonEscape(std::string& out, char32_t c) {
  char buf[16];
  if (c >= 0x10000) {
    // Outside the Basic Multilingual Plane: a UTF-16 surrogate pair, as JSON wants.
    const char32_t v = c - 0x10000;
    std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
  }
  out += buf;
}

// High bits set where a byte of w is not 0x20-0x7E: below 0x20, with the high bit, or 0x7F (the
// classic "has a byte less than" and "has a zero byte" tests, exact as a yes or no).
std::uint64_t NotPrintable(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // Subtracting 0x20 from each byte borrows into the high bit only for bytes below 0x20; masking
  // with ~w discards bytes that already had the high bit. Any stray borrows land only beside a
  // byte that was truly flagged, so the word is nonzero exactly when some byte qualifies.
  const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
  // XOR with 0x7F turns each DEL byte into zero, which the same borrow test then finds.
  const std::uint64_t del = w ^ (kOnes * 0x7F);
  const std::uint64_t is7F = (del - kOnes) & ~del & kHigh;
  return (w & kHigh) | below20 | is7F;
}

// Whether every byte is printable ASCII, eight at a time, the last eight overlapping.
bool AllPrintableAscii(std::string_view text) {
  if (text.size() < 8) {
    for (const char c : text) {
      // Covers either signedness of char: a byte at or above 0x80 is negative when char is signed
      // (caught by < 0x20) and at least 0x7F when it is unsigned.
      if (c < 0x20 || c >= 0x7F) return false;
    }
    return true;
  }
  const auto word = [&text](std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + at, sizeof w);
    return w;
  };
  // The last word covers the bytes past the final multiple of eight. For example, eleven bytes are
  // read as words at 0 and 3; rereading bytes 3 to 7 changes nothing. The bytes' order in memory
  // does not matter, as the test works byte by byte and ORs the results.
  std::uint64_t bad = NotPrintable(word(text.size() - 8));
  for (std::size_t i = 0; i + 8 <= text.size(); i += 8) bad |= NotPrintable(word(i));
  return bad == 0;
}

// Characters of two bytes or more that must not reach a terminal or a JSON reader raw.
bool IsHidden(char32_t c) {
  // U+0080 to U+009F are the C1 controls; format characters are invisible yet change how text is
  // shown.
  return (c >= 0x80 && c < 0xA0) || IsFormatCharacter(c);
}

void AppendBase64(std::string& out, std::string_view bytes) {
  // The standard base64 alphabet, with '=' padding.
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[v >> shift & 63];
  }
  // One or two bytes are left over. For example, a single 'M' (0x4D) gives "TQ==", and "Ma" gives
  // "TWE=".
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) {
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::string_view text) {
  // Nearly every name is printable ASCII through and through.
  if (AllPrintableAscii(text)) {
    out.append(text);
    return;
  }
  // Runs of printable ASCII are copied whole; then each ASCII control or DEL is escaped alone, and
  // a character of two bytes or more is either copied or escaped byte by byte.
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
    // A high byte that CharLength counts as one byte long is escaped by itself. A hidden character
    // is escaped in full, so U+0085 becomes \xC2\x85.
    if (length == 1 || IsHidden(DecodeUtf8(text, i, length))) {
      for (std::size_t k = 0; k < length; ++k) {
        AppendHexEscape(out, static_cast<unsigned char>(text[i + k]));
      }
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
}

void AppendJsonText(std::string& out, std::string_view text) {
  // Bytes that are not valid UTF-8 cannot be a JSON string, so readers of this output must accept
  // either a string or an object holding base64.
  if (!IsValidUtf8(text)) {
    out += "{\"bytes\":\"";
    AppendBase64(out, text);
    out += "\"}";
    return;
  }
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
      // The text was checked as valid UTF-8 above, so every character decoded here is whole.
      const std::size_t length = CharLength(text, i);
      const char32_t decoded = DecodeUtf8(text, i, length);
      if (IsHidden(decoded)) {
        AppendJsonEscape(out, decoded);
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  out += '"';
}

// One JSON object with its keys in a fixed order. Any detail the reader did not know becomes null;
// size and modified are the outer archive file's own.
void AppendJsonHit(std::string& out, const ArchiveRecord& archive, std::string_view entry,
                   const EntryDetails& details) {
  const auto number = [&out](bool known, std::uint64_t value) {
    out += known ? std::to_string(value) : "null";
  };
  out += "{\"name\":";
  AppendJsonText(out, RowName(entry));
  out += ",\"archive\":";
  AppendJsonText(out, archive.path);
  out += ",\"modified\":";
  AppendJsonText(
      out, FormatIsoTime(archive.modified, static_cast<std::uint32_t>(archive.modifiedNanos)));
  out += ",\"size\":" + std::to_string(archive.size);
  out += ",\"path_in_archive\":";
  AppendJsonText(out, RowPathInArchive(entry));
  // The chain of archives down to the one that holds the entry: the file, then those inside.
  const EntryChain chain = SplitEntryChain(entry);
  out += ",\"archives\":[";
  AppendJsonText(out, archive.path);
  for (const std::string_view inner : chain.innerArchives) {
    out += ',';
    AppendJsonText(out, inner);
  }
  out += "],\"entry\":";
  AppendJsonText(out, chain.path);
  out += ",\"entry_size\":";
  number(details.HasSize(), details.size);
  out += ",\"entry_packed\":";
  number(details.HasPacked(), details.packed);
  out += ",\"entry_modified\":";
  if (details.HasModified()) {
    AppendJsonText(out, FormatIsoTime(details.modified, details.modifiedNanos));
  } else {
    out += "null";
  }
  out += ",\"encrypted\":";
  switch (details.encryption) {
    case EntryDetails::Encryption::kUnknown:
      out += "null";
      break;
    case EntryDetails::Encryption::kNone:
      out += "false";
      break;
    case EntryDetails::Encryption::kEncrypted:
      out += "true";
      break;
  }
  out += ",\"method\":";
  if (details.method != nullptr) {
    AppendJsonText(out, details.method);
  } else {
    out += "null";
  }
  out += '}';
}

void HitPrinter::Append(std::string& out, const std::shared_ptr<const ArchiveRecord>& archive,
                        std::string_view entry, const EntryDetails& details) {
  // The NUL form takes precedence over form_, writes no escapes and ends without a newline.
  if (nul_) {
    AppendRaw(out, *archive, entry);
    return;
  }
  switch (form_) {
    case HitForm::kPlain:
      out += SafeArchivePath(archive);
      out += '\t';
      // Plain form gives the escaped archive path and the entry, separated by a tab.
      AppendTerminalSafe(out, entry);
      break;
    case HitForm::kLong:
      AppendTerminalSafe(out, RowName(entry));
      out += '\t';
      AppendTerminalSafe(out, archive->path);
      out += '\t';
      out += FormatFileTime(archive->modified);
      out += '\t';
      out += FormatFileSize(archive->size);
      out += '\t';
      AppendTerminalSafe(out, RowPathInArchive(entry));
      break;
    case HitForm::kJson:
      AppendJsonHit(out, *archive, entry, details);
      break;
  }
  out += '\n';
}

void HitPrinter::AppendRaw(std::string& out, const ArchiveRecord& archive,
                           std::string_view entry) const {
  const auto field = [&out](std::string_view text) {
    out += text;
    out += '\0';
  };
  // The long form gives five fields; every other form gives the archive path and the entry. Entry
  // details are never written in this form.
  if (form_ == HitForm::kLong) {
    field(RowName(entry));
    field(archive.path);
    field(FormatFileTime(archive.modified));
    field(FormatFileSize(archive.size));
    field(RowPathInArchive(entry));
  } else {
    field(archive.path);
    field(entry);
  }
}

const std::string& HitPrinter::SafeArchivePath(
    const std::shared_ptr<const ArchiveRecord>& archive) {
  // The cache is keyed by pointer identity, so consecutive hits in one archive escape its path
  // once, while a different record with the same path is escaped again. Holding lastArchive_ keeps
  // that record alive, so no other record can take its address while it is cached.
  if (archive != lastArchive_) {
    lastArchive_ = archive;
    safeArchivePath_.clear();
    AppendTerminalSafe(safeArchivePath_, archive->path);
  }
  return safeArchivePath_;
}

}  // namespace orvalen
