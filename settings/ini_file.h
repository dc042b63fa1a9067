// The settings file: a small INI reader/writer that keeps every line it does not own.
// Plain C++ (no Qt), so the parser can be fuzzed and tested on its own.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

// The text is kept as read; only the lines of the sections asked for are looked at, once each,
// and the keys written are put in when the text is written out. So reading and writing take
// time in proportion to the file, and memory beyond the text in proportion to the keys of the
// sections used: a file of millions of empty or foreign lines costs its bytes and no more.
class IniFile {
 public:
  // Any bytes parse; lines that are neither sections nor keys are kept as they are. A UTF-8
  // byte order mark at the start is taken off and written back.
  static IniFile Parse(std::string_view text);

  // The value of the first such key in the first such section, names compared without regard
  // to ASCII case; blanks around it and one pair of enclosing quotes dropped; at most
  // kMaxValueBytes bytes. Nothing when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the key's line where it stands, or adds the key after the last line of its section
  // that is not blank, or adds the section at the end of the file. The value ends at its first
  // line break.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Text() const;

  static constexpr std::size_t kMaxValueBytes = 1023;

 private:
  // A section as found in the text (or added at its end), with its keys' first lines.
  struct Section {
    std::string name;
    bool inText = false;
    bool exists = false;        // in the text or added; a section asked for in vain is remembered
    std::uint64_t addedAs = 0;  // for a section added at the end: the order of adding
    std::size_t insertAt = 0;   // where added keys go: after the body's last line that is not blank
    // Open addressing: the start of the first line of each key name in the body, plus one; zero
    // marks a free place.
    std::vector<std::size_t> keyLines;
    std::size_t keyCount = 0;
    std::vector<std::string> added;  // key lines added, in order
  };

  Section& FindSection(std::string_view name) const;
  void IndexSection(Section& section, std::size_t bodyBegin) const;
  void AddKeyLine(Section& section, std::string_view name, std::size_t lineBegin) const;
  // The start of the first line of the key in the section's body; nothing when there is none.
  std::optional<std::size_t> FindKeyLine(const Section& section, std::string_view key) const;
  std::string_view LineAt(std::size_t begin) const;
  std::string_view CurrentLine(std::size_t begin) const;

  std::string text_;
  bool byteOrderMark_ = false;
  bool crlf_ = false;                     // the first line ends in CR LF: added lines too
  mutable std::deque<Section> sections_;  // as asked for
  std::uint64_t sectionsAdded_ = 0;
  std::map<std::size_t, std::string> replaced_;  // line start -> its new text
};

// Whole-number forms of the settings file: optional leading blanks and sign, then decimal digits,
// or hexadecimal after "$", "0x" or "0X"; nothing else, and nothing beyond 32 bits.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// How writing the settings file ended.
struct WriteResult {
  enum Kind {
    kWritten,
    kReadOnly,  // the file is read-only (no write permission bit set): left as it was
    kFailed,    // error holds the errno of the step that failed
  };
  Kind kind = kWritten;
  int error = 0;
};

// Writes a new file beside path and renames it over path, so a failure never leaves half a file.
// A path that is a symbolic link is written through to the file it names, beside that file; a
// file the user made read-only is left alone; temporaries of an earlier write that never got
// renamed (path.XXXXXX, ours, not changed for a while) are removed.
WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace orvalen
