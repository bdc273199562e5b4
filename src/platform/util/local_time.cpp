// Local time from the system clock and calendar arithmetic on LocalDateTime.
#include "platform/util/local_time.h"

#include <chrono>
#include <ctime>

namespace tilehaven {
namespace {

std::chrono::year_month_day Date(const LocalDateTime& time) {
  return {std::chrono::year{time.year}, std::chrono::month{static_cast<unsigned>(time.month)},
          std::chrono::day{static_cast<unsigned>(time.day)}};
}

}  // namespace

LocalDateTime LocalNow() { return LocalAt(std::time(nullptr)); }

LocalDateTime LocalAt(std::time_t moment) {
  std::tm parts{};
  localtime_r(&moment, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
          // A leap second shows as :60; the calendar arithmetic below has no room for it.
          parts.tm_sec > 59 ? 59 : parts.tm_sec};
}

double LocalSecondsNow() {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  auto whole = duration_cast<seconds>(now);
  std::time_t stamp = static_cast<std::time_t>(whole.count());
  return static_cast<double>(SecondsSinceYearOne(LocalAt(stamp))) + duration<double>(now - whole).count();
}

bool IsValid(const LocalDateTime& time) {
  if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31) {
    return false;
  }
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 59) {
    return false;
  }
  return Date(time).ok();
}

std::int64_t SecondsSinceYearOne(const LocalDateTime& time) {
  using namespace std::chrono;
  constexpr LocalDateTime kYearOne{};
  std::int64_t days = (sys_days(Date(time)) - sys_days(Date(kYearOne))).count();
  return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

}  // namespace tilehaven
