// The settings file: a small INI reader/writer that keeps every line it does not own.
// Plain C++ (no Qt), so the parser can be fuzzed and tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

class IniFile {
 public:
  // Any bytes parse; lines that are neither sections nor keys are kept as they are.
  static IniFile Parse(std::string_view text);

  // The value of the first such key in the first such section, names compared without regard
  // to ASCII case; blanks around it and one pair of enclosing quotes dropped; at most
  // kMaxValueBytes bytes. Nothing when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the key's line where it stands, or adds the key at the end of its section, or adds
  // the section at the end of the file. The value ends at its first line break.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Text() const;

  static constexpr std::size_t kMaxValueBytes = 1023;

 private:
  struct Line {
    std::string text;  // without its line end
    bool crlf = false;
  };
  // Index of the first line of the section's body and one past its last line.
  std::optional<std::pair<std::size_t, std::size_t>> FindSection(std::string_view section) const;
  bool UsesCrlf() const;

  std::vector<Line> lines_;
  bool finalLineEnd_ = true;
};

// Whole-number forms of the settings file: optional leading blanks and sign, then decimal digits,
// or hexadecimal after "$", "0x" or "0X"; nothing else, and nothing beyond 32 bits.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// Writes a new file beside path and renames it over path, so a failure never leaves half a file.
// On failure *error holds the reason.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace orvalen
