// Turning stored entry names into UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace orvalen {

// Valid UTF-8 is kept as it is; anything else is read as the legacy Chinese code page (GB18030,
// a superset of GBK), with U+FFFD for bytes that are not even that.
std::string DecodeName(std::string_view raw);
// The same without a copy when raw is UTF-8 already: the result is raw itself, or it lies in
// scratch and stays valid until scratch changes.
std::string_view DecodeName(std::string_view raw, std::string& scratch);
void AppendUtf8(std::string& out, char32_t codePoint);

// Eight bytes at a time, the last eight overlapping: every name of every archive is checked.
inline bool IsAscii(std::string_view text) {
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

// Whether iconv converts from the code page of that name (any name iconv knows) to UTF-8.
bool IsKnownCodePage(std::string_view page);
// raw read in the code page: bytes it can't read each become U+FFFD, so the result is UTF-8.
std::string DecodeWithCodePage(std::string_view raw, std::string_view page);
// raw read in the code page, or nothing when a byte does not belong to it.
std::optional<std::string> DecodeStrictly(std::string_view raw, std::string_view page);
// The same into out, whose memory serves again; false when a byte does not belong to the page.
bool DecodeStrictlyInto(std::string_view raw, std::string_view page, std::string& out);

// How names that a format leaves in a legacy code page are read: one code page per archive,
// detected from its names, or the one the user chose. A format's own statement (a UTF-8 flag, a
// Unicode field) wins either way.
class NameEncoding {
 public:
  // Detection; when it is unsure, the locale ("ru_RU.UTF-8", "C") picks the fallback.
  static NameEncoding Detected(std::string locale);
  // The page the user chose, or nothing when iconv does not know it.
  static std::optional<NameEncoding> Chosen(std::string_view page);
  // "auto" (any case) detects, with the given locale; anything else is a chosen page.
  static std::optional<NameEncoding> Parse(std::string_view text, std::string locale);

  bool IsAuto() const { return page_.empty(); }
  const std::string& Page() const { return page_; }  // empty for detection
  const std::string& Locale() const { return locale_; }
  // A chosen page reads ASCII bytes as ASCII (all but a few do), so ASCII names need no work.
  bool KeepsAscii() const { return keepsAscii_; }

 private:
  std::string page_;
  std::string locale_;
  bool keepsAscii_ = true;
};

// The locale of this process's environment: LC_ALL, else LC_CTYPE, else LANG.
std::string EnvironmentLocale();
// Detection with the environment's locale, made once.
const NameEncoding& DefaultNameEncoding();

}  // namespace orvalen
