// The time stamps archive formats store, turned into seconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <optional>

#include "core/hooks.h"

namespace orvalen {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// An MS-DOS date (high 16 bits) and time (low 16 bits), as written: they carry no zone. All
// zeros, as writers leave an unknown time, and impossible fields give nothing.
constexpr std::optional<std::int64_t> DosDateTimeSeconds(std::uint32_t dateTime) {
  const unsigned date = dateTime >> 16;
  const unsigned time = dateTime & 0xFFFFU;
  const unsigned day = date & 0x1FU;
  const unsigned month = (date >> 5) & 0x0FU;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3FU;
  const unsigned second = (time & 0x1FU) * 2;
  if (day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t year = 1980 + (date >> 9);
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

inline void SetDosTime(EntryDetails& details, std::uint32_t dateTime) {
  if (const std::optional<std::int64_t> seconds = DosDateTimeSeconds(dateTime)) {
    details.modified = *seconds;
    details.modifiedNanos = 0;
  }
}

// A Windows FILETIME: 100-nanosecond units since 1601-01-01 UTC. Zero means unset.
inline void SetFileTime(EntryDetails& details, std::uint64_t fileTime) {
  constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
  constexpr std::int64_t kSeconds1601To1970 = 11'644'473'600;
  if (fileTime == 0) return;
  details.modified = static_cast<std::int64_t>(fileTime / kUnitsPerSecond) - kSeconds1601To1970;
  details.modifiedNanos = static_cast<std::uint32_t>(fileTime % kUnitsPerSecond) * 100;
}

inline void SetUnixTime(EntryDetails& details, std::int64_t seconds, std::uint32_t nanos = 0) {
  details.modified = seconds;
  details.modifiedNanos = nanos < 1'000'000'000 ? nanos : 0;
}

}  // namespace orvalen
