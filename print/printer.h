// The text forms of a hit and of the names in it, for orvalen-find's output and the window's
// copies and exports alike. Data only: no Qt, no words for people.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/hooks.h"

namespace orvalen {

// Control characters, Unicode format characters (such as U+202E, which turns the text after it
// around) and bytes that are not UTF-8 become \xNN, byte by byte, so no name can move the
// cursor, change the terminal, disguise itself or break a tab-separated line.
void AppendTerminalSafe(std::string& out, std::string_view text);
// A JSON string literal, quotes included; control characters (C0, DEL and C1) and format
// characters are written as \uXXXX. Text that is not UTF-8 can't be a JSON string without loss:
// it becomes {"bytes":"BASE64"}, the standard Base64 of its bytes.
void AppendJsonText(std::string& out, std::string_view text);
// One hit as a JSON object (no line end): name, archive, modified, size in bytes,
// path_in_archive, archives (the archive file, then the archives inside it that lead to the
// entry, in a nested search) and entry (its path in the last of those), then the entry's own
// entry_size, entry_packed, entry_modified, encrypted and method, each null when the archive
// does not tell. Times are ISO 8601 in UTC.
void AppendJsonHit(std::string& out, const ArchiveRecord& archive, std::string_view entry,
                   const EntryDetails& details);

// The archive's path and the entry's (plain), the five columns of a result row: name, archive,
// modified (UTC), size, folder in the archive (long), or the JSON object above.
enum class HitForm { kPlain, kLong, kJson };

// Appends hits in one form, each with its end: a line end, tab-separated fields made terminal
// safe; or, with nul, the plain or long fields exactly as they are, each followed by a NUL byte.
class HitPrinter {
 public:
  HitPrinter(HitForm form, bool nul) : form_(form), nul_(nul) {}

  void Append(std::string& out, const std::shared_ptr<const ArchiveRecord>& archive,
              std::string_view entry, const EntryDetails& details);

 private:
  void AppendRaw(std::string& out, const ArchiveRecord& archive, std::string_view entry) const;
  const std::string& SafeArchivePath(const std::shared_ptr<const ArchiveRecord>& archive);

  HitForm form_;
  bool nul_;
  // The archive's path made safe once for all its rows; the record is held, so its address is
  // not reused by another archive's.
  std::shared_ptr<const ArchiveRecord> lastArchive_;
  std::string safeArchivePath_;
};

}  // namespace orvalen
