#include "ui/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.h"

namespace orvalen {

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// "[name]" gives name; anything else nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trimmed(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(t.substr(1, close - 1));
}

// "key = value" gives key; comments and lines without "=" give nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view t = Trimmed(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trimmed(t.substr(0, eq));
}

// Cuts to at most max bytes without leaving half a UTF-8 character at the end.
std::string CutToBytes(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t end = max;
  std::size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0 && start - 1 + CharLength(text, start - 1) > end) end = start - 1;
  return std::string(text.substr(0, end));
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  file.finalLineEnd_ = text.empty() || text.back() == '\n';
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    Line l;
    // A carriage return is part of the line end only before a line feed: a last line ending in
    // one keeps it as text, or writing the file out would drop it.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') {
      l.crlf = true;
      line.remove_suffix(1);
    }
    l.text = line;
    file.lines_.push_back(std::move(l));
  }
  return file;
}

std::optional<std::pair<std::size_t, std::size_t>> IniFile::FindSection(
    std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = SectionName(lines_[i].text);
    if (!name || !EqualsIgnoringAsciiCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const auto body = FindSection(section);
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
    return CutToBytes(value, kMaxValueBytes);
  }
  return std::nullopt;
}

bool IniFile::UsesCrlf() const {
  return !lines_.empty() && lines_.front().crlf;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // A line break in the value would start a line of its own, a key the user never wrote.
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string text = std::string(key) + "=" + std::string(value);
  const bool crlf = UsesCrlf();
  const auto body = FindSection(section);
  if (!body) {
    finalLineEnd_ = true;  // the last line gets its end before ours follow
    lines_.push_back({"[" + std::string(section) + "]", crlf});
    lines_.push_back({text, crlf});
    return;
  }
  std::size_t lastKey = body->first;  // insert after the section's last non-blank line
  for (std::size_t i = body->first; i < body->second; ++i) {
    if (const auto name = KeyName(lines_[i].text); name && EqualsIgnoringAsciiCase(*name, key)) {
      lines_[i].text = text;
      return;
    }
    if (!Trimmed(lines_[i].text).empty()) lastKey = i + 1;
  }
  if (lastKey == lines_.size()) finalLineEnd_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastKey), Line{text, crlf});
}

std::string IniFile::Text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i].text;
    if (i + 1 < lines_.size() || finalLineEnd_) out += lines_[i].crlf ? "\r\n" : "\n";
  }
  return out;
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (base == 10) {
    // Decimal stays within the signed range; hexadecimal may spell all 32 bits.
    if (value > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return std::nullopt;
    const auto magnitude = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  }
  const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return negative ? static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(bits)) : bits;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  auto fail = [&](int fdToClose) {
    if (error != nullptr) *error = std::strerror(errno);
    const int saved = errno;
    if (fdToClose >= 0) ::close(fdToClose);
    ::unlink(temp.c_str());
    errno = saved;
    return false;
  };
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A new settings file gets the usual rights; an existing one keeps its own.
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(fd);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(fd);
  if (::close(fd) != 0) return fail(-1);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(-1);
  return true;
}

}  // namespace orvalen
