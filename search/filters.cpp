/*
 * Turns the user's filter text into values and applies them. Exclusion globs are compiled once
 * into WalkExclusions and then asked about each folder or archive file the walk meets.
 * ParseByteSize and ParseTimePoint produce the bounds that EntryFilters holds, and Keeps tests
 * each hit's catalogue details against those bounds. ParseTimePoint reads a calendar date with an
 * optional time and offset, and treats any other text as a duration counted back from the given
 * now.
 */
#include "search/filters.h"

#include <ctime>

#include "core/text.h"
#include "readers/times.h"

namespace orvalen {

// Trailing slashes of either kind are stripped and remembered as foldersOnly. For example,
// "build//" gives body "build", foldersOnly true and onPath false, so it matches a folder named
// build at any depth. A "/" or "\" left inside the body makes the glob match the relative path
// instead of the name.
WalkExclusions::WalkExclusions(const std::vector<std::string>& globs, bool caseSensitive) {
  for (std::string_view glob : globs) {
    std::size_t end = glob.size();
    while (end > 0 && (glob[end - 1] == '/' || glob[end - 1] == '\\')) --end;
    const bool foldersOnly = end < glob.size();
    const std::string_view body = glob.substr(0, end);
    const bool onPath = body.find_first_of("/\\") != std::string_view::npos;
    globs_.push_back({PathGlob(body, caseSensitive, '/'), onPath, foldersOnly});
  }
}

// One matching exclusion is enough; a folders-only exclusion is passed over when the entry is a
// file.
bool WalkExclusions::Excludes(std::string_view relative, std::string_view name,
                              bool isFolder) const {
  for (const Exclusion& e : globs_) {
    if (e.foldersOnly && !isFolder) continue;
    if (e.glob.Matches(e.onPath ? relative : name)) return true;
  }
  return false;
}

// Digits come first, then an optional unit letter whose place in "kmgt" gives the shift. Tracing
// "10MiB": value is 10, 'm' is at 1 so shift is 20, and "iB" is consumed, giving 10 << 20 =
// 10485760.
std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Checked before multiplying, so value * 10 + digit can never pass UINT64_MAX.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // Text with no leading digit, such as "" or "k", is rejected.
  if (i == 0) return std::nullopt;
  std::string_view unit = text.substr(i);
  int shift = 0;
  if (!unit.empty()) {
    const std::string_view units = "kmgt";
    const std::size_t at = units.find(AsciiLower(unit[0]));
    if (at != std::string_view::npos) {
      shift = 10 * static_cast<int>(at + 1);
      unit.remove_prefix(1);
      if (EqualsIgnoringAsciiCase(unit, "ib")) unit = {};
    }
  }
  // A bare "B" is accepted straight after the digits ("4096B") or after a unit letter ("64kB").
  if (EqualsIgnoringAsciiCase(unit, "b")) unit = {};
  if (!unit.empty()) return std::nullopt;
  // The value must survive the shift, so "16777216T" is rejected rather than wrapped.
  if (shift > 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

// Both size bounds are inclusive, and they are ignored for folder searches and for entries without
// a size. The newer bound is inclusive while the older bound is exclusive, so a file modified
// exactly at older is dropped.
bool EntryFilters::Keeps(const EntryDetails& details, bool folderTarget) const {
  if (!folderTarget && details.HasSize()) {
    if (minSize && details.size < *minSize) return false;
    if (maxSize && details.size > *maxSize) return false;
  }
  // The bounds are whole seconds, so the fraction of a second never changes the answer.
  if (details.HasModified()) {
    if (newer && details.modified < *newer) return false;
    if (older && details.modified >= *older) return false;
  }
  return true;
}

namespace {

// Reads exactly count digits at text[at] onwards into value, moving at past them.
bool ReadDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  // Checking at past the end first keeps the subtraction from wrapping.
  if (at > text.size() || text.size() - at < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool Skip(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

std::optional<std::int64_t> ParseDuration(std::string_view text, std::int64_t now) {
  // At least one digit plus a unit letter is required.
  if (text.size() < 2) return std::nullopt;
  constexpr std::string_view kUnits = "smhdw";
  constexpr std::int64_t kUnitSeconds[] = {1, 60, 3600, 86400, 7 * 86400};
  // The last character picks the unit; everything before it must be digits, so "30d" means 30 days
  // and "d30" fails.
  const std::size_t which = kUnits.find(text.back());
  if (which == std::string_view::npos) return std::nullopt;
  const std::int64_t unit = kUnitSeconds[which];
  std::int64_t count = 0;
  for (const char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    if (count > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    count = count * 10 + (c - '0');
  }
  // Rejects a count * unit product that would overflow.
  if (count > INT64_MAX / unit) return std::nullopt;
  const std::int64_t back = count * unit;
  // Guards now - back against going below INT64_MIN. With "30d" the result is now - 2592000.
  if (now < INT64_MIN + back) return std::nullopt;
  return now - back;
}

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> ParseTimePoint(std::string_view text, std::int64_t now) {
  // Every date starts "YYYY-".
  if (text.size() < 5 || text[4] != '-') return ParseDuration(text, now);
  std::size_t at = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  if (!ReadDigits(text, at, 4, year) || !Skip(text, at, '-') || !ReadDigits(text, at, 2, month) ||
      !Skip(text, at, '-') || !ReadDigits(text, at, 2, day)) {
    return std::nullopt;
  }
  // The day is checked against the real month length, so "2023-02-29" fails while "2024-02-29"
  // passes.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool local = true;
  int offset = 0;  // seconds east of UTC
  // The time part is optional; a bare date means midnight, local time.
  if (at < text.size()) {
    if (!Skip(text, at, 'T') && !Skip(text, at, 't') && !Skip(text, at, ' ')) return std::nullopt;
    if (!ReadDigits(text, at, 2, hour) || !Skip(text, at, ':') || !ReadDigits(text, at, 2, minute))
      return std::nullopt;
    // Seconds are optional, but a colon after the minutes must be followed by two digits.
    if (Skip(text, at, ':') && !ReadDigits(text, at, 2, second)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (Skip(text, at, 'Z') || Skip(text, at, 'z')) {
      local = false;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      const int sign = text[at++] == '-' ? -1 : 1;
      int hours = 0;
      int minutes = 0;
      if (!ReadDigits(text, at, 2, hours)) return std::nullopt;
      // Offset minutes are optional and so is their colon, so "+02", "+0200" and "+02:00" all give
      // 7200.
      if (at < text.size()) {
        Skip(text, at, ':');
        if (!ReadDigits(text, at, 2, minutes)) return std::nullopt;
      }
      if (hours > 23 || minutes > 59) return std::nullopt;
      local = false;
      offset = sign * (hours * 3600 + minutes * 60);
    }
    // Nothing may follow the time or the zone.
    if (at != text.size()) return std::nullopt;
  }
  // With an explicit zone, the offset east is subtracted to reach UTC: "2024-01-31T12:00+02:00"
  // yields the instant of 10:00 UTC.
  if (!local) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second - offset;
  }
  // Without a zone, mktime reads the fields in the process's local time zone.
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // whether summer time applies is the zone's to say
  return static_cast<std::int64_t>(std::mktime(&fields));
}

}  // namespace orvalen
