/*
 * Formats the times and sizes shown in result rows, turns those texts back into numbers for
 * sorting, and splits an entry text into the parts the row shows. Both time formats go through
 * ToCivil, which splits seconds into a day count and a time of day and turns the days into a
 * Gregorian date. Sizes are cut to at most four characters before a KB, MB or GB unit. SizeTextKey
 * and TimeTextKey read such texts back into comparable keys for the two Compare functions.
 */
#include "search/rows.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "core/hooks.h"
#include "core/text.h"

namespace orvalen {

namespace {

struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};

// Proleptic Gregorian calendar from days since 1970-01-01 (Howard Hinnant's civil_from_days).
CivilTime ToCivil(std::int64_t seconds) {
  // Division truncates toward zero, so for negative seconds the remainder is negative; moving one
  // day back keeps the time of day in 0..86399. For example, -1 becomes day -1 at 86399, which is
  // 1969-12-31 23:59:59.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 0..9 give March to December and 10..11 give January and
  // February; those two belong to the following year, hence the +1 in the year below.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0),
          static_cast<unsigned>(m),
          static_cast<unsigned>(d),
          static_cast<unsigned>(rest / 3600),
          static_cast<unsigned>(rest / 60 % 60),
          static_cast<unsigned>(rest % 60)};
}

std::string Two(unsigned value) {
  return TwoDigits(std::to_string(value));
}

}  // namespace

std::string FormatFileTime(std::int64_t secondsSince1970) {
  const CivilTime t = ToCivil(secondsSince1970);
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + "  " + Two(t.hour) + ":" +
         Two(t.minute) + ":" + Two(t.second);
}

std::string FormatIsoTime(std::int64_t secondsSince1970, std::uint32_t nanos) {
  const CivilTime t = ToCivil(secondsSince1970);
  std::string text = std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day) + "T" +
                     Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second);
  // Zero nanoseconds, and values of a whole second or more, add no fraction. Otherwise the value
  // is padded to nine digits and trailing zeros are stripped: 5000 becomes "000005000" and then
  // "000005".
  if (nanos > 0 && nanos < 1'000'000'000) {
    std::string fraction = std::to_string(nanos);
    fraction.insert(0, 9 - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

std::string FormatFileSize(std::uint64_t bytes) {
  std::uint64_t divisor = std::uint64_t{1} << 10;
  const char* unit = " KB";
  // GB starts only at 2^31 bytes, so sizes from 1 GiB to 2 GiB show in MB. For example, 1.5 GiB is
  // 1536 MB and takes the integer branch below.
  if (bytes >= (std::uint64_t{1} << 31)) {
    divisor = std::uint64_t{1} << 30;
    unit = " GB";
  } else if (bytes >= (std::uint64_t{1} << 20)) {
    divisor = std::uint64_t{1} << 20;
    unit = " MB";
  }
  // Four digits or more before the point: the cut leaves those digits, all of them (sizes of
  // 10,000 GB and more have five), counted exactly in integers.
  if (bytes / divisor >= 1000) return std::to_string(bytes / divisor) + unit;
  // Below 2^53 bytes a power-of-two division is exact in a double. The digits are "%.15g"'s, but
  // never the locale's decimal comma.
  const double value = static_cast<double>(bytes) / static_cast<double>(divisor);
  char number[64];
  const auto [end, error] =
      std::to_chars(number, number + sizeof number, value, std::chars_format::general, 15);
  const auto length = error == std::errc{} ? static_cast<std::size_t>(end - number) : 0;
  // The digits are cut, not rounded: 1000 bytes is 0.9765625 KB and shows as "0.97". A failed
  // conversion gives an empty number.
  std::string text(number, std::min<std::size_t>(length, 4));
  // Four characters that end in the point lose the point: 100.5 shows as 100.
  if (text.size() == 4 && text.back() == '.') text.pop_back();
  return text + unit;
}

double SizeTextKey(std::string_view sizeText) {
  // The last three characters are taken to be the unit (" KB", " MB" or " GB"). A text shorter
  // than that parses nothing and keys as 0.
  const std::string_view number =
      sizeText.substr(0, sizeText.size() >= 3 ? sizeText.size() - 3 : 0);
  double value = 0;
  // Not strtod: the texts use ".", whatever the locale says.
  std::from_chars(number.data(), number.data() + number.size(), value);
  if (sizeText.find("MB") != std::string_view::npos) value *= 1024;
  if (sizeText.find("GB") != std::string_view::npos) value *= 1024.0 * 1024.0;
  return value;
}

std::int64_t TimeTextKey(std::string_view timeText) {
  // Only the digits count, so "2002-07-18  09:05:00" keys as 20020718090500. Because the fields
  // have a fixed width, this numeric order is the order in time.
  std::uint64_t value = 0;  // unsigned: a text of many digits wraps instead of overflowing
  for (char c : timeText) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return static_cast<std::int64_t>(value);
}

int CompareSizeTexts(std::string_view a, std::string_view b) {
  const double x = SizeTextKey(a);
  const double y = SizeTextKey(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareTimeTexts(std::string_view a, std::string_view b) {
  const std::int64_t x = TimeTextKey(a);
  const std::int64_t y = TimeTextKey(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

std::string_view RowName(std::string_view entry) {
  return LastComponent(entry);
}

std::string RowPathInArchive(std::string_view entry) {
  return "\\" + std::string(FolderPart(entry));
}

EntryChain SplitEntryChain(std::string_view entry) {
  EntryChain chain;
  // Each search starts again at the front of the shrinking view. Every part before a mark is one
  // inner archive, and what follows the last mark is the path; an entry with no mark is all path.
  for (std::size_t mark = entry.find(kInnerArchiveMark); mark != std::string_view::npos;
       mark = entry.find(kInnerArchiveMark)) {
    chain.innerArchives.push_back(entry.substr(0, mark));
    entry.remove_prefix(mark + kInnerArchiveMark.size());
  }
  chain.path = entry;
  return chain;
}

std::string TypeIconKey(std::string_view entry, bool folderTarget) {
  if (folderTarget) return ".";
  return std::string(Extension(LastComponent(entry)));
}

}  // namespace orvalen
