// The plain definition of the settings file's reading and writing, line by line, against which
// IniFile is checked. Slow on big files (every call walks every line), and meant to be.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace orvalen::test {

class ReferenceIni {
 public:
  explicit ReferenceIni(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
      byteOrderMark_ = true;
      text.remove_prefix(kByteOrderMark.size());
    }
    finalLineEnd_ = text.empty() || text.back() == '\n';
    while (!text.empty()) {
      const std::size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
      // CR is part of the line end only before LF.
      const bool crlf = nl != std::string_view::npos && !line.empty() && line.back() == '\r';
      if (crlf) line.remove_suffix(1);
      lines_.push_back({std::string(line), crlf});
    }
  }

  // The value of the first such key of the first such section, trimmed, unquoted, cut to
  // 1023 bytes without cutting a character (of valid UTF-8: other bytes may be cut otherwise).
  std::optional<std::string> Get(std::string_view section, std::string_view key) const {
    const auto body = Body(section);
    if (!body) return std::nullopt;
    for (std::size_t i = body->first; i < body->second; ++i) {
      const auto name = KeyName(lines_[i].text);
      if (!name || !EqualsIgnoringAsciiCase(*name, key)) continue;
      const std::string_view line = lines_[i].text;
      std::string_view value = Trimmed(line.substr(line.find('=') + 1));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      // For valid UTF-8: back to the start of the character that would be cut.
      std::size_t end = std::min<std::size_t>(value.size(), 1023);
      while (end > 0 && end < value.size() &&
             (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
        --end;
      }
      return std::string(value.substr(0, end));
    }
    return std::nullopt;
  }

  // The key's line replaced where it stands, or added after the section's last line that is not
  // blank, or the section added at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));
    const std::string text = std::string(key) + "=" + std::string(value);
    const bool crlf = !lines_.empty() && lines_.front().crlf;
    const auto body = Body(section);
    if (!body) {
      finalLineEnd_ = true;
      lines_.push_back({"[" + std::string(section) + "]", crlf});
      lines_.push_back({text, crlf});
      return;
    }
    std::size_t after = body->first;
    for (std::size_t i = body->first; i < body->second; ++i) {
      const auto name = KeyName(lines_[i].text);
      if (name && EqualsIgnoringAsciiCase(*name, key)) {
        lines_[i].text = text;
        return;
      }
      if (!Trimmed(lines_[i].text).empty()) after = i + 1;
    }
    if (after == lines_.size()) finalLineEnd_ = true;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after), Line{text, crlf});
  }

  std::string Text() const {
    std::string out = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      out += lines_[i].text;
      if (i + 1 < lines_.size() || finalLineEnd_) out += lines_[i].crlf ? "\r\n" : "\n";
    }
    return out;
  }

 private:
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  struct Line {
    std::string text;
    bool crlf;
  };

  static std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
  }
  static std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trimmed(line);
    if (t.size() < 2 || t.front() != '[' || t.find(']') == std::string_view::npos) {
      return std::nullopt;
    }
    return Trimmed(t.substr(1, t.find(']') - 1));
  }
  static std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view t = Trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '[' ||
        t.find('=') == std::string_view::npos) {
      return std::nullopt;
    }
    return Trimmed(t.substr(0, t.find('=')));
  }
  // The first line of the first such section's body and one past its last line.
  std::optional<std::pair<std::size_t, std::size_t>> Body(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const auto name = SectionName(lines_[i].text);
      if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
      std::size_t end = i + 1;
      while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  std::vector<Line> lines_;
  bool finalLineEnd_ = true;
  bool byteOrderMark_ = false;
};

}  // namespace orvalen::test
