// The texts of a result row and the comparisons that sort them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

// "2002-07-18  09:05:00": the time as stored (UTC), two blanks between date and time.
std::string FormatFileTime(std::int64_t secondsSince1970);
// "2002-07-18T09:05:00Z", ISO 8601 in UTC; a fraction of a second follows the seconds when
// there is one ("2002-07-18T09:05:00.25Z").
std::string FormatIsoTime(std::int64_t secondsSince1970, std::uint32_t nanos = 0);
// "0.5 KB", "100 KB", "1023 KB", "1.5 MB", "2 GB": four characters at most, cut, never rounded,
// except that whole gigabytes keep every digit ("10240 GB"); "." whatever the locale.
std::string FormatFileSize(std::uint64_t bytes);
int CompareSizeTexts(std::string_view a, std::string_view b);
int CompareTimeTexts(std::string_view a, std::string_view b);
// The value that CompareSizeTexts and CompareTimeTexts compare, for sorting many rows.
double SizeTextKey(std::string_view sizeText);
std::int64_t TimeTextKey(std::string_view timeText);

// Name column: the last component of the in-archive path.
std::string_view RowName(std::string_view entry);
// "\" + the folder part of the in-archive path: "\" for a top-level entry.
std::string RowPathInArchive(std::string_view entry);
// A hit's entry text split at kInnerArchiveMark: the paths of the archives inside the archive
// file that lead to the hit, outermost first (none for an ordinary hit), and the hit's path in
// the innermost one.
struct EntryChain {
  std::vector<std::string_view> innerArchives;
  std::string_view path;
};
EntryChain SplitEntryChain(std::string_view entry);
// The key of the entry's type icon: "." for folders, else the extension with its dot ("" if none).
std::string TypeIconKey(std::string_view entry, bool folderTarget);

}  // namespace orvalen
