/*
 * Reads and rewrites an INI settings file without disturbing any line it does not own, parses the
 * file's whole numbers, and writes the file through a temporary and a rename. IniFile keeps the
 * text as read. The first request for a section scans the text for its header once, then indexes
 * that section's key lines into an open-addressed table of line starts. Set records either a
 * replacement keyed by line start or an added line for the section. Text merges the original
 * bytes, the replacements and the added keys in offset order, then appends sections that were not
 * in the text.
 */
#include "settings/ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/text.h"

namespace orvalen {

namespace {

// The UTF-8 byte order mark; it is kept out of text_ so offsets and section scans never see it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only spaces and tabs count as blanks; an all-blank line gives an empty view, so " a b\t" gives
// "a b" and " \t" gives "".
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
  // Text after the first ']' is ignored, so "[a] ; note" names a, and "[]" names the empty
  // section.
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(t.substr(1, close - 1));
}

// "key = value" gives key; comments and lines without "=" give nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view t = Trimmed(line);
  // A line starting with '[' is never a key, even when it has no ']' and so is no header either,
  // such as "[x=1".
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trimmed(t.substr(0, eq));
}

bool IsKeyLine(std::string_view line, std::string_view key) {
  const auto name = KeyName(line);
  return name && EqualsIgnoringAsciiCase(*name, key);
}

// FNV-1a over the name with A-Z taken as a-z, as names compare.
std::uint64_t NameHash(std::string_view name) {
  // The 64-bit FNV offset basis; the multiplier below is the 64-bit FNV prime.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    std::uint64_t byte = static_cast<unsigned char>(c);
    // Only ASCII letters are folded, so the hash agrees with EqualsIgnoringAsciiCase: "Key" and
    // "KEY" probe from the same slot.
    if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
    hash = (hash ^ byte) * 1099511628211ULL;
  }
  return hash;
}

// Cuts to at most max bytes without leaving half a UTF-8 character at the end.
std::string CutToBytes(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t end = max;
  std::size_t start = end;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  // Worked case with max 1023 and a character CharLength counts as 3 bytes whose lead byte is at
  // 1021: start stops at 1022, 1021 + 3 > 1023, so end becomes 1021 and the whole character is
  // dropped.
  if (start > 0 && start - 1 + CharLength(text, start - 1) > end) end = start - 1;
  return std::string(text.substr(0, end));
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile file;
  if (text.starts_with(kByteOrderMark)) {
    file.byteOrderMark_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  file.text_.assign(text);
  const std::size_t nl = text.find('\n');
  // The line-end style comes from the first line alone: "a\r\nb\n" gives CR LF, while a text with
  // no '\n' or starting with '\n' gives LF.
  file.crlf_ = nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r';
  return file;
}

// A carriage return is part of the line end only before a line feed: a last line ending in one
// keeps it as text, or writing the file out would drop it.
std::string_view IniFile::LineAt(std::size_t begin) const {
  const std::string_view text = text_;
  const std::size_t nl = text.find('\n', begin);
  std::size_t end = nl == std::string_view::npos ? text.size() : nl;
  if (nl != std::string_view::npos && end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

std::string_view IniFile::CurrentLine(std::size_t begin) const {
  // A line given new text by Set is read back as that text, so Get after Set sees the new value.
  const auto replaced = replaced_.find(begin);
  return replaced != replaced_.end() ? std::string_view(replaced->second) : LineAt(begin);
}

namespace {

// Past the last line, when it has no '\n', this gives text.size(), which ends the scans that call
// it.
std::size_t NextLine(std::string_view text, std::size_t begin) {
  const std::size_t nl = text.find('\n', begin);
  return nl == std::string_view::npos ? text.size() : nl + 1;
}

}  // namespace

// A std::deque keeps references to earlier sections valid while new ones are appended. Each name
// is searched for in the text only once: the first header of that name wins, and a name with no
// header is still remembered with exists false, so later requests do not scan again.
IniFile::Section& IniFile::FindSection(std::string_view name) const {
  for (Section& section : sections_) {
    if (EqualsIgnoringAsciiCase(section.name, name)) return section;
  }
  Section& section = sections_.emplace_back();
  section.name = name;
  for (std::size_t begin = 0; begin < text_.size(); begin = NextLine(text_, begin)) {
    if (text_[begin] == '\n') continue;  // empty lines, the bulk of some files, cost a byte
    const auto found = SectionName(LineAt(begin));
    if (found && EqualsIgnoringAsciiCase(*found, name)) {
      section.inText = section.exists = true;
      // The body starts on the line after the header.
      IndexSection(section, NextLine(text_, begin));
      break;
    }
  }
  return section;
}

// The body runs until the next line that parses as a header. insertAt moves past each non-blank
// line, comments included, so added keys land before trailing blank lines. For "[a]\nx=1\n\n[b]",
// insertAt is the start of the blank line.
void IniFile::IndexSection(Section& section, std::size_t bodyBegin) const {
  section.insertAt = bodyBegin;
  for (std::size_t begin = bodyBegin; begin < text_.size();) {
    if (text_[begin] == '\n') {
      ++begin;
      continue;
    }
    const std::size_t next = NextLine(text_, begin);
    const std::string_view line = LineAt(begin);
    if (SectionName(line)) break;
    if (!Trimmed(line).empty()) section.insertAt = next;
    if (const auto key = KeyName(line)) AddKeyLine(section, *key, begin);
    begin = next;
  }
}

void IniFile::AddKeyLine(Section& section, std::string_view name, std::size_t lineBegin) const {
  std::vector<std::size_t>& table = section.keyLines;
  // The table grows before it would be more than half full, which keeps a free slot for
  // FindKeyLine's probe to stop at. With 16 slots and 8 keys, a ninth key gives 9 * 2 > 16, so the
  // table grows to 32. The size stays a power of two, so the mask works. Old entries are
  // reinserted by reading their key names from the text again.
  if ((section.keyCount + 1) * 2 > table.size()) {
    std::vector<std::size_t> old(std::max<std::size_t>(16, table.size() * 2), 0);
    old.swap(table);
    section.keyCount = 0;
    for (const std::size_t entry : old) {
      if (entry != 0) AddKeyLine(section, *KeyName(LineAt(entry - 1)), entry - 1);
    }
  }
  const std::size_t mask = table.size() - 1;
  for (std::size_t at = NameHash(name) & mask;; at = (at + 1) & mask) {
    if (table[at] == 0) {
      // One is added so that a line starting at offset 0 is not mistaken for a free slot.
      table[at] = lineBegin + 1;
      ++section.keyCount;
      return;
    }
    if (IsKeyLine(LineAt(table[at] - 1), name)) return;  // not the first of its name
  }
}

std::optional<std::size_t> IniFile::FindKeyLine(const Section& section,
                                                std::string_view key) const {
  const std::vector<std::size_t>& table = section.keyLines;
  if (table.empty()) return std::nullopt;
  const std::size_t mask = table.size() - 1;
  // Probing stops at the first free slot, which the half-full rule guarantees exists; a section
  // with no keys has an empty table and gives nothing.
  for (std::size_t at = NameHash(key) & mask; table[at] != 0; at = (at + 1) & mask) {
    if (IsKeyLine(LineAt(table[at] - 1), key)) return table[at] - 1;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section& found = FindSection(section);
  if (!found.exists) return std::nullopt;
  std::optional<std::string_view> line;
  if (const auto begin = FindKeyLine(found, key)) line = CurrentLine(*begin);
  // Added lines are only consulted when the text has no line for the key, so the text's first line
  // takes precedence.
  for (auto added = found.added.begin(); !line && added != found.added.end(); ++added) {
    if (IsKeyLine(*added, key)) line = *added;
  }
  if (!line) return std::nullopt;
  std::string_view value = Trimmed(line->substr(line->find('=') + 1));
  // Quotes are stripped only when both ends hold the same quote: "'abc'" gives abc, while "'abc\""
  // and a lone quote stay as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return CutToBytes(value, kMaxValueBytes);
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // A line break in the value would start a line of its own, a key the user never wrote.
  value = value.substr(0, value.find_first_of("\r\n"));
  // The line is rebuilt as key=value with the key spelt as passed now, so a replaced line loses
  // its old spacing and spelling.
  std::string line = std::string(key) + "=" + std::string(value);
  Section& found = FindSection(section);
  if (!found.exists) {
    found.exists = true;
    found.name = section;
    // The order number places sections absent from the text at the end of the written file, in the
    // order they were first set.
    found.addedAs = ++sectionsAdded_;
  }
  if (const auto begin = FindKeyLine(found, key)) {
    // The key is looked up by line start, so setting the same key again overwrites the earlier
    // replacement.
    replaced_[*begin] = std::move(line);
    return;
  }
  for (std::string& added : found.added) {
    if (IsKeyLine(added, key)) {
      added = std::move(line);
      return;
    }
  }
  found.added.push_back(std::move(line));
}

std::string IniFile::Text() const {
  const std::string_view lineEnd = crlf_ ? "\r\n" : "\n";
  std::vector<const Section*> inText;
  std::vector<const Section*> atEnd;
  std::size_t addedBytes = 0;
  for (const Section& section : sections_) {
    if (!section.exists) continue;
    (section.inText ? inText : atEnd).push_back(&section);
    // Four bytes cover the brackets and a line end of up to two bytes; this only sizes the
    // reserve.
    addedBytes += section.name.size() + 4;
    for (const std::string& added : section.added) addedBytes += added.size() + 2;
  }
  for (const auto& [begin, line] : replaced_) addedBytes += line.size();
  // Sorted by insertAt so the merge below walks text_ forward exactly once.
  std::sort(inText.begin(), inText.end(),
            [](const Section* a, const Section* b) { return a->insertAt < b->insertAt; });
  std::sort(atEnd.begin(), atEnd.end(),
            [](const Section* a, const Section* b) { return a->addedAs < b->addedAs; });

  std::string out;
  out.reserve(kByteOrderMark.size() + text_.size() + addedBytes);
  if (byteOrderMark_) out += kByteOrderMark;
  std::size_t copied = 0;
  const auto copyTo = [&](std::size_t to) {
    out.append(text_, copied, to - copied);
    copied = to;
  };
  // The last line gets its line end once something follows it.
  bool lastLineOpen = !text_.empty() && text_.back() != '\n';
  const auto addLines = [&](const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // Only when everything has been copied and the last line lacks its line end is a bare '\n'
    // added, so the first added line does not run onto it.
    if (copied == text_.size() && lastLineOpen) {
      out += '\n';
      lastLineOpen = false;
    }
    for (const std::string& line : lines) {
      out += line;
      out += lineEnd;
    }
  };
  auto replaced = replaced_.begin();
  auto insertion = inText.begin();
  while (replaced != replaced_.end() || insertion != inText.end()) {
    // Keys added go before the line at their place.
    if (insertion != inText.end() &&
        (replaced == replaced_.end() || (*insertion)->insertAt <= replaced->first)) {
      copyTo((*insertion)->insertAt);
      addLines((*insertion)->added);
      ++insertion;
    } else {
      copyTo(replaced->first);
      out += replaced->second;
      // Only the old line's text is skipped; its own line end is copied from text_ afterwards,
      // keeping that line's CR LF or LF.
      copied += LineAt(replaced->first).size();
      ++replaced;
    }
  }
  copyTo(text_.size());
  // Sections not in the text follow, each as a header line and then its keys.
  for (const Section* section : atEnd) {
    std::vector<std::string> lines{"[" + section->name + "]"};
    lines.insert(lines.end(), section->added.begin(), section->added.end());
    addLines(lines);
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
    // Checking after each digit keeps value at most 0xFFFFFFFF before the next multiply, so the
    // 64-bit arithmetic cannot overflow.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (base == 10) {
    // Decimal stays within the signed range; hexadecimal may spell all 32 bits.
    if (value > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return std::nullopt;
    // The magnitude is negated in 64 bits, so "-2147483648" gives the int32 minimum without
    // overflowing, while "2147483648" was rejected above.
    const auto magnitude = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  }
  const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  // Negation in unsigned arithmetic wraps modulo 2^32: "-$1" gives -1, "$FFFFFFFF" gives -1, and
  // "-$80000000" gives the int32 minimum.
  return negative ? static_cast<std::int32_t>(0U - static_cast<std::uint32_t>(bits)) : bits;
}

namespace {

// Temporaries older than this were left by a write that never ended (the program was killed
// between writing and renaming); a younger one may be another copy of the program saving now.
constexpr std::time_t kStaleTemporarySeconds = 300;
constexpr int kMaxLinks = 40;

// "a" gives ".", "/a" gives "/", and "x/y/z" gives "x/y".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at; nothing when the chain is too long.
std::optional<std::string> LinkTarget(std::string path) {
  // There are kMaxLinks + 1 lstat calls in all, so a chain of 40 links resolves, and a chain of 41
  // or more ends below with ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    // A path that is missing or cannot be inspected is returned unchanged, so a new file is
    // created at the path itself.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // readlink writes no terminating NUL, so the returned length, not the buffer, sets the
    // target's size. A link reporting size 0 gets 4096 bytes.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return path;
    target.resize(static_cast<std::size_t>(length));
    // A relative target is resolved against the folder holding the link.
    path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
  }
  errno = ELOOP;
  return std::nullopt;
}

// path.XXXXXX as mkstemp makes it: six letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view base) {
  // For base "x.ini", "x.ini.a1B2c3" matches, while "x.ini.tmp" and "x.ini.a1B2c3d" do not.
  if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
    return false;
  }
  return std::all_of(name.end() - 6, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the base is the whole path,
  // matching FolderOf's ".".
  const std::string base = path.substr(path.rfind('/') + 1);
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryName(entry->d_name, base)) continue;
    const std::string temporary = folder + "/" + entry->d_name;
    struct stat st {};
    // Ours: a plain file of this user's, not a link to something else.
    if (::lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        now - st.st_mtime > kStaleTemporarySeconds) {
      ::unlink(temporary.c_str());
    }
  }
  ::closedir(entries);
}

}  // namespace

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const auto failed = [](int error) { return WriteResult{WriteResult::kFailed, error}; };
  // The user's link stays a link: the file it names is the one replaced, beside itself.
  const std::optional<std::string> target = LinkTarget(path);
  if (!target) return failed(errno);
  struct stat st {};
  const bool exists = ::stat(target->c_str(), &st) == 0;
  // Renaming over a file needs no right to the file itself: the rights are asked for here.
  if (exists &&
      ((st.st_mode & 0222) == 0 || (::access(target->c_str(), W_OK) != 0 && errno == EACCES))) {
    return {WriteResult::kReadOnly, 0};
  }
  // Only the target's own temporaries that are older than kStaleTemporarySeconds go; a failed
  // unlink is ignored.
  RemoveStaleTemporaries(*target);
  std::string temp = *target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failed(errno);
  const auto fail = [&](int fdToClose) {
    // errno is saved before close and unlink can change it, so the reported error is the step that
    // failed.
    const int error = errno;
    if (fdToClose >= 0) ::close(fdToClose);
    ::unlink(temp.c_str());
    return failed(error);
  };
  // A new settings file gets the usual rights; an existing one keeps its own.
  ::fchmod(fd, exists ? (st.st_mode & 07777) : 0644);
  for (std::size_t done = 0; done < bytes.size();) {
    // A short write continues from where it stopped, and a write interrupted by a signal is
    // retried.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(fd);
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync runs before the rename, so the new name never points at data that is not yet on disk.
  if (::fsync(fd) != 0) return fail(fd);
  // Passing -1 keeps fail from closing the descriptor a second time after this close was already
  // attempted.
  if (::close(fd) != 0) return fail(-1);
  if (::rename(temp.c_str(), target->c_str()) != 0) return fail(-1);
  return {};
}

}  // namespace orvalen
