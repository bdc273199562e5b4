// Local wall-clock date and time, to the second, as the file log names and dates its files.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

namespace tilehaven {

// A calendar date and time of day in the local time zone, with no zone attached. Differences
// between two of them are plain calendar arithmetic (a daylight-saving shift is not seen).
struct LocalDateTime {
  int year = 1;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

// Now, from the system clock, in the process's local time zone.
LocalDateTime LocalNow();
// A moment of the system clock in the process's local time zone.
LocalDateTime LocalAt(std::time_t moment);
// Now as seconds since 0001-01-01 00:00:00 local time, with the fraction of the current second.
double LocalSecondsNow();

// Year 1 to 9999, a real day of that month, 00:00:00 to 23:59:59.
bool IsValid(const LocalDateTime& time);

// Seconds since 0001-01-01 00:00:00 of a valid date-time; subtract two to get their distance.
std::int64_t SecondsSinceYearOne(const LocalDateTime& time);

}  // namespace tilehaven
