// The settings file's parser on arbitrary text. Input: section, zero byte, key, zero byte,
// value, zero byte, then the file's text; missing parts take defaults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "settings/ini_file.h"
#include "tests/support/reference_ini.h"

namespace {

using namespace orvalen;

// Takes the text up to the next zero byte off the input, or the fallback when there is none.
std::string_view TakePart(std::string_view& input, std::string_view fallback) {
  const std::size_t zero = input.find('\0');
  if (zero == std::string_view::npos) return fallback;
  const std::string_view part = input.substr(0, zero);
  input.remove_prefix(zero + 1);
  return part;
}

// Section and key names as the program writes them: letters, digits and "_" only.
std::string NameFrom(std::string_view text, std::string_view fallback) {
  std::string name;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      name += c;
    }
  }
  return name.empty() ? std::string(fallback) : name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string section = NameFrom(TakePart(input, "Orvalen"), "Orvalen");
  const std::string key = NameFrom(TakePart(input, "LastDir0"), "LastDir0");
  std::string value(TakePart(input, "value"));
  std::erase_if(value, [](char c) { return c == '\n' || c == '\r'; });
  const std::string_view text = input;

  // Every line is kept as it was.
  IniFile ini = IniFile::Parse(text);
  if (ini.Text() != text) fuzz::Fail("text changed by parsing", text);

  // Values are cut, never in the middle of a character.
  if (const auto got = ini.Get(section, key)) {
    if (got->size() > IniFile::kMaxValueBytes) fuzz::Fail("value longer than the limit");
    if (IsValidUtf8(text) && !IsValidUtf8(*got)) fuzz::Fail("value cut inside a character");
  }
  if (const auto number = ParseIniInteger(text.substr(0, 40))) {
    if (ParseIniInteger(std::to_string(*number)) != number) fuzz::Fail("number does not read back");
  }

  // Reading and writing agree with the plain line-by-line definition (whose cut of a long value
  // is defined for valid UTF-8 only).
  orvalen::test::ReferenceIni reference(text);
  if (IsValidUtf8(text) && ini.Get(section, key) != reference.Get(section, key)) {
    fuzz::Fail("value differs from the plain definition", text);
  }
  IniFile twice = ini;
  twice.Set(section, key, value);
  twice.Set("Orvalen", "GridLines", "1");
  reference.Set(section, key, value);
  reference.Set("Orvalen", "GridLines", "1");
  if (twice.Text() != reference.Text()) fuzz::Fail("text differs from the plain definition", text);

  // A value set reads back as it would from a file of that key alone, also once written out.
  IniFile alone;
  alone.Set(section, key, value);
  const std::optional<std::string> expected = alone.Get(section, key);
  ini.Set(section, key, value);
  if (ini.Get(section, key) != expected) fuzz::Fail("value set does not read back", text);
  if (IniFile::Parse(ini.Text()).Get(section, key) != expected) {
    fuzz::Fail("value set does not read back from the written text", text);
  }
  return 0;
}
