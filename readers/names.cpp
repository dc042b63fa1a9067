#include "readers/names.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/text.h"
#include "core/unicode.h"

namespace orvalen {

namespace {

bool IsAscii(std::string_view text) {
  // Eight bytes at a time, the last eight overlapping: names are checked once per entry.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const auto word = [&text](std::size_t at) {
    std::uint64_t w = 0;
    std::memcpy(&w, text.data() + at, sizeof w);
    return w;
  };
  if (text.size() < 8) {
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }
  std::uint64_t bits = word(text.size() - 8);
  for (std::size_t i = 0; i + 8 <= text.size(); i += 8) bits |= word(i);
  return (bits & kHighBits) == 0;
}

class LegacyDecoder {
 public:
  LegacyDecoder() : cd_(iconv_open("UTF-8", "GB18030")) {}
  ~LegacyDecoder() {
    if (Usable()) iconv_close(cd_);
  }
  LegacyDecoder(const LegacyDecoder&) = delete;
  LegacyDecoder& operator=(const LegacyDecoder&) = delete;

  // Bytes that are not GB18030 each become U+FFFD, so the result is always UTF-8.
  std::string Decode(std::string_view raw) {
    std::string out;
    if (!Usable()) return Replaced(raw);
    out.reserve(raw.size() * 3 / 2 + 4);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(raw.data());
    std::size_t inLeft = raw.size();
    char chunk[256];
    while (inLeft > 0) {
      char* dest = chunk;
      std::size_t destLeft = sizeof chunk;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &dest, &destLeft);
      out.append(chunk, static_cast<std::size_t>(dest - chunk));
      if (rc == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or a sequence cut short at the end: replace one byte and go on.
        AppendUtf8(out, 0xFFFD);
        ++in;
        --inLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  static std::string Replaced(std::string_view raw) {
    std::string out;
    for (char c : raw) {
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
      } else {
        AppendUtf8(out, 0xFFFD);
      }
    }
    return out;
  }
  iconv_t cd_;
};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8Char(out, cp);
}

std::string_view DecodeName(std::string_view raw, std::string& scratch) {
  if (IsAscii(raw) || IsValidUtf8(raw)) return raw;
  thread_local LegacyDecoder decoder;
  scratch = decoder.Decode(raw);
  return scratch;
}

std::string DecodeName(std::string_view raw) {
  std::string scratch;
  return std::string(DecodeName(raw, scratch));
}

}  // namespace orvalen
