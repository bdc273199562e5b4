// Calendar arithmetic of DateTime over std::chrono's civil calendar, zone conversions and text.
#include "platform/util/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace tilehaven {
namespace {

using namespace std::chrono;

// The largest count that DateTime accepts, one tick short of 10000-01-01 00:00, which would be
// 3,652,059 days of 864,000,000,000 ticks.
constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
const sys_days kYearOne = sys_days{year{1} / January / 1};
// 719,162 whole days lie between the two epochs, which makes 621,355,968,000,000,000 ticks.
const std::int64_t kUnixEpochTicks = (sys_days{year{1970} / January / 1} - kYearOne).count() * kTicksPerDay;

// The division drops the time of day. It truncates towards zero, so ticks must not be negative, or
// the day before kYearOne would read as kYearOne itself.
year_month_day Civil(std::int64_t ticks) { return year_month_day{kYearOne + days{ticks / kTicksPerDay}}; }

std::int64_t CheckedTicks(std::int64_t ticks) {
  if (ticks < 0 || ticks > kMaxTicks) throw std::out_of_range("the date-time is outside the years 1 to 9999");
  return ticks;
}

// The local zone's offset from UTC, in seconds, at the UTC moment `unixSeconds`.
long LocalOffsetAt(std::time_t unixSeconds) {
  std::tm local{};
  localtime_r(&unixSeconds, &local);
  // Seconds east of UTC, daylight saving included: a zone one hour ahead gives 3600. Local time is
  // therefore UTC plus this value.
  return local.tm_gmtoff;
}

// The width is a minimum, so 7 at width 2 gives "07" but 123 keeps all its digits.
std::string Padded(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// The length of the run of `c` starting at `at`.
std::size_t Run(const std::string& format, std::size_t at) {
  // For an index inside the string the result is at least 1, which is what moves the loop in
  // DateTime::ToString forward.
  std::size_t end = at;
  while (end < format.size() && format[end] == format[at]) ++end;
  return end - at;
}

}  // namespace

// The parts need not stay within their units and may be negative: 25 hours makes one day and one
// hour. The tick constants are 64-bit, so each product is 64-bit too.
TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds)
    : ticks_(days * kTicksPerDay + hours * kTicksPerHour + minutes * kTicksPerMinute + seconds * kTicksPerSecond +
             milliseconds * kTicksPerMillisecond) {}

TimeSpan TimeSpan::FromUnits(double amount, std::int64_t ticksPerUnit) {
  double ticks = std::round(amount * static_cast<double>(ticksPerUnit));
  // Written as a negated comparison so that NaN, which fails every comparison, is rejected too.
  // The limit lies just under 2^63 (about 9.223e18), which keeps the cast below defined.
  if (!(std::fabs(ticks) < 9.2e18)) throw std::out_of_range("the time span is too long");
  return TimeSpan(static_cast<std::int64_t>(ticks));
}

std::string TimeSpan::ToString() const {
  std::string text = ticks_ < 0 ? "-" : "";
  // The magnitude, without overflowing on the most negative span.
  std::uint64_t magnitude = ticks_ < 0 ? 0 - static_cast<std::uint64_t>(ticks_) : static_cast<std::uint64_t>(ticks_);
  auto part = [magnitude](std::int64_t unit, std::int64_t modulo) { return static_cast<int>(magnitude / unit % modulo); };
  // Days appear only when there are some, and unpadded: 93,784.5 seconds give
  // "1.02:03:04.5000000".
  if (std::uint64_t days = magnitude / kTicksPerDay; days > 0) text += std::to_string(days) + ".";
  text += Padded(part(kTicksPerHour, 24), 2) + ":" + Padded(part(kTicksPerMinute, 60), 2) + ":" + Padded(part(kTicksPerSecond, 60), 2);
  // A second has 10,000,000 ticks, hence seven digits. Without the padding 500,000 ticks (0.05 s)
  // would read as ".500000".
  if (int fraction = static_cast<int>(magnitude % kTicksPerSecond); fraction > 0) text += "." + Padded(fraction, 7);
  return text;
}

DateTime::DateTime(int y, int m, int d, int hour, int minute, int second, int millisecond, DateTimeKind kind) : kind_(kind) {
  // The chrono types are spelled out because inside the class the members year(), month() and
  // day() hide the names brought in by the using directive.
  std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                   std::chrono::day{static_cast<unsigned>(d)}};
  // date.ok() knows month lengths and leap years, so 2024-02-29 passes and 2023-02-29 does not. A
  // leap second (second 60) is refused.
  bool valid = y >= 1 && y <= 9999 && date.ok() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
               millisecond >= 0 && millisecond < 1000;
  if (!valid) throw std::out_of_range("the year, month and day, or the time of day, do not name a real date-time");
  ticks_ = (sys_days{date} - kYearOne).count() * kTicksPerDay + hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond +
           millisecond * kTicksPerMillisecond;
}

DateTime DateTime::FromTicks(std::int64_t ticks, DateTimeKind kind) {
  DateTime made;
  made.ticks_ = CheckedTicks(ticks);
  made.kind_ = kind;
  return made;
}

DateTime DateTime::UtcNow() {
  // The system clock counts from 1970, so its reading is first brought to 100 ns units and then
  // moved to the year 1 epoch.
  auto sinceEpoch = duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch());
  return FromTicks(kUnixEpochTicks + sinceEpoch.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }

DateTime DateTime::FromUnixTimeSeconds(double seconds) {
  return FromTicks(kUnixEpochTicks + TimeSpan::FromUnits(seconds, kTicksPerSecond).ticks(), DateTimeKind::Utc);
}

int DateTime::year() const { return static_cast<int>(Civil(ticks_).year()); }
int DateTime::month() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks_).month())); }
int DateTime::day() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks_).day())); }
int DateTime::dayOfWeek() const { return static_cast<int>(weekday{kYearOne + days{ticks_ / kTicksPerDay}}.c_encoding()); }
int DateTime::dayOfYear() const {
  // Counting from 1 January gives 0 on that day, so one is added; 31 December of a leap year gives
  // 366.
  sys_days first{Civil(ticks_).year() / std::chrono::January / 1};
  return static_cast<int>((kYearOne + days{ticks_ / kTicksPerDay} - first).count()) + 1;
}

DateTime DateTime::operator+(TimeSpan span) const {
  // The room left is compared before adding, because a large positive span could overflow 64 bits
  // before FromTicks had a sum to check.
  if ((span.ticks() > 0 && ticks_ > kMaxTicks - span.ticks()) || (span.ticks() < 0 && ticks_ < -span.ticks())) {
    throw std::out_of_range("the date-time is outside the years 1 to 9999");
  }
  return FromTicks(ticks_ + span.ticks(), kind_);
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  // The offset of the wall time read as if it were UTC, then corrected once for the moment.
  auto asUtc = static_cast<std::time_t>((ticks_ - kUnixEpochTicks) / kTicksPerSecond);
  // Take a zone that goes from UTC+1 to UTC+2 at 01:00 UTC. Wall time 01:30 that day, read as UTC,
  // gives 7200; stepping back by that lands on 23:30 the day before, where the offset is 3600. The
  // result is 00:30 UTC, still before the change.
  long offset = LocalOffsetAt(asUtc - LocalOffsetAt(asUtc));
  // Near either end of the calendar the shift can leave years 1 to 9999, and FromTicks then
  // throws.
  return FromTicks(ticks_ - offset * kTicksPerSecond, DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  auto unix = static_cast<std::time_t>((ticks_ - kUnixEpochTicks) / kTicksPerSecond);
  return FromTicks(ticks_ + LocalOffsetAt(unix) * kTicksPerSecond, DateTimeKind::Local);
}

double DateTime::ToUnixTimeSeconds() const {
  // The subtraction is done in integers first: full tick counts exceed 2^53, so converting them to
  // double earlier would lose more low digits.
  return static_cast<double>(ToUniversalTime().ticks_ - kUnixEpochTicks) / static_cast<double>(kTicksPerSecond);
}

std::string DateTime::ToString() const { return ToString("yyyy-MM-dd HH:mm:ss"); }

std::string DateTime::ToString(const std::string& format) const {
  std::string text;
  for (std::size_t at = 0; at < format.size();) {
    char c = format[at];
    std::size_t run = Run(format, at);
    if (c == '\'') {
      std::size_t close = format.find('\'', at + 1);
      // An unclosed quote copies the rest of the format.
      text += format.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
      at = close == std::string::npos ? format.size() : close + 1;
      continue;
    }
    int hour12 = hour() % 12 == 0 ? 12 : hour() % 12;
    // Longer runs are treated as two, so "MMM" still gives a two-digit month number, not a name.
    int width = static_cast<int>(std::min<std::size_t>(run, 2));
    switch (c) {
      case 'y': text += run >= 4 ? Padded(year(), 4) : Padded(year() % 100, 2); break;
      case 'M': text += Padded(month(), width); break;
      case 'd': text += Padded(day(), width); break;
      case 'H': text += Padded(hour(), width); break;
      case 'h': text += Padded(hour12, width); break;
      case 'm': text += Padded(minute(), width); break;
      case 's': text += Padded(second(), width); break;
      // The fraction is cut, not rounded: 625,000 ticks pad to "0625000", and "fff" takes "062".
      case 'f': text += Padded(static_cast<int>(ticks_ % kTicksPerSecond), 7).substr(0, std::min<std::size_t>(run, 7)); break;
      case 't': text += hour() < 12 ? "AM" : "PM"; break;
      default: text.append(run, c); break;
    }
    at += run;
  }
  return text;
}

}  // namespace tilehaven
