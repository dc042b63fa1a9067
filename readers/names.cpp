#include "readers/names.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/unicode.h"

namespace orvalen {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kLastResortPage = "GB18030";

// Open converters to UTF-8 by page name, kept per thread: iconv handles carry state, and opening
// one costs more than decoding a name. Pages iconv does not know are remembered as such.
class Converters {
 public:
  Converters() = default;
  ~Converters() {
    for (auto& entry : entries_) {
      if (entry.second != kNoConverter) iconv_close(entry.second);
    }
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  iconv_t For(std::string_view page) {
    for (auto& entry : entries_) {
      if (entry.first == page) return entry.second;
    }
    // A user may name many pages in one long session; the oldest is closed first.
    if (entries_.size() >= kMaxEntries) {
      if (entries_.front().second != kNoConverter) iconv_close(entries_.front().second);
      entries_.erase(entries_.begin());
    }
    const std::string name(page);
    entries_.emplace_back(name, iconv_open("UTF-8", name.c_str()));
    return entries_.back().second;
  }

 private:
  static constexpr std::size_t kMaxEntries = 64;
  std::vector<std::pair<std::string, iconv_t>> entries_;
};

iconv_t ConverterFor(std::string_view page) {
  thread_local Converters converters;
  return converters.For(page);
}

// Converts raw; a byte that is not of the page ends the conversion (strict) or becomes U+FFFD.
bool Convert(iconv_t cd, std::string_view raw, bool strict, std::string& out) {
  out.reserve(raw.size() * 3 / 2 + 4);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(raw.data());
  std::size_t inLeft = raw.size();
  char chunk[256];
  while (inLeft > 0) {
    char* dest = chunk;
    std::size_t destLeft = sizeof chunk;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dest, &destLeft);
    out.append(chunk, static_cast<std::size_t>(dest - chunk));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ, or a sequence cut short at the end.
      if (strict) return false;
      AppendUtf8(out, 0xFFFD);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // Stateful pages may owe a final sequence.
  char* dest = chunk;
  std::size_t destLeft = sizeof chunk;
  if (iconv(cd, nullptr, nullptr, &dest, &destLeft) != static_cast<std::size_t>(-1)) {
    out.append(chunk, static_cast<std::size_t>(dest - chunk));
  }
  return true;
}

std::string Replaced(std::string_view raw) {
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

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8Char(out, cp);
}

bool IsKnownCodePage(std::string_view page) {
  return !page.empty() && ConverterFor(page) != kNoConverter;
}

std::string DecodeWithCodePage(std::string_view raw, std::string_view page) {
  const iconv_t cd = page.empty() ? kNoConverter : ConverterFor(page);
  if (cd == kNoConverter) return Replaced(raw);
  std::string out;
  Convert(cd, raw, false, out);
  // What a page gives is UTF-8 by iconv's promise; a broken converter must not break ours.
  return IsValidUtf8(out) ? out : Replaced(raw);
}

bool DecodeStrictlyInto(std::string_view raw, std::string_view page, std::string& out) {
  out.clear();
  const iconv_t cd = page.empty() ? kNoConverter : ConverterFor(page);
  return cd != kNoConverter && Convert(cd, raw, true, out) && IsValidUtf8(out);
}

std::optional<std::string> DecodeStrictly(std::string_view raw, std::string_view page) {
  std::string out;
  if (!DecodeStrictlyInto(raw, page, out)) return std::nullopt;
  return out;
}

std::string_view DecodeName(std::string_view raw, std::string& scratch) {
  if (IsAscii(raw) || IsValidUtf8(raw)) return raw;
  scratch = DecodeWithCodePage(raw, kLastResortPage);
  return scratch;
}

std::string DecodeName(std::string_view raw) {
  std::string scratch;
  return std::string(DecodeName(raw, scratch));
}

NameEncoding NameEncoding::Detected(std::string locale) {
  NameEncoding encoding;
  encoding.locale_ = std::move(locale);
  return encoding;
}

std::optional<NameEncoding> NameEncoding::Chosen(std::string_view page) {
  if (!IsKnownCodePage(page)) return std::nullopt;
  NameEncoding encoding;
  encoding.page_ = std::string(page);
  std::string ascii;
  for (char c = 1; c < 0x7F; ++c) ascii += c;
  encoding.keepsAscii_ = DecodeStrictly(ascii, page) == ascii;
  return encoding;
}

std::optional<NameEncoding> NameEncoding::Parse(std::string_view text, std::string locale) {
  if (EqualsIgnoringAsciiCase(text, "auto")) return Detected(std::move(locale));
  return Chosen(text);
}

std::string EnvironmentLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

const NameEncoding& DefaultNameEncoding() {
  static const NameEncoding encoding = NameEncoding::Detected(EnvironmentLocale());
  return encoding;
}

}  // namespace orvalen
