// DateTime and TimeSpan: points in time and distances between them, in ticks of 100 ns.
//
// A DateTime counts ticks since 0001-01-01 00:00:00 of its calendar (years 1 to 9999) and says
// whether that calendar is UTC, the process's local time zone, or unspecified. Arithmetic is
// plain tick arithmetic on the calendar's wall time (a daylight-saving shift is not seen);
// converting between UTC and local uses the system's zone rules for that moment.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tilehaven {

inline constexpr std::int64_t kTicksPerMillisecond = 10'000;
inline constexpr std::int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
inline constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

class TimeSpan {
 public:
  TimeSpan() = default;
  explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
  TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);
  // Rounded to the nearest tick; a value outside the range throws std::out_of_range.
  static TimeSpan FromUnits(double amount, std::int64_t ticksPerUnit);

  std::int64_t ticks() const { return ticks_; }
  int days() const { return static_cast<int>(ticks_ / kTicksPerDay); }
  int hours() const { return static_cast<int>(ticks_ / kTicksPerHour % 24); }
  int minutes() const { return static_cast<int>(ticks_ / kTicksPerMinute % 60); }
  int seconds() const { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
  int milliseconds() const { return static_cast<int>(ticks_ / kTicksPerMillisecond % 1000); }
  double total(std::int64_t ticksPerUnit) const { return static_cast<double>(ticks_) / static_cast<double>(ticksPerUnit); }

  TimeSpan operator+(TimeSpan other) const { return TimeSpan(ticks_ + other.ticks_); }
  TimeSpan operator-(TimeSpan other) const { return TimeSpan(ticks_ - other.ticks_); }
  TimeSpan operator-() const { return TimeSpan(-ticks_); }
  friend auto operator<=>(const TimeSpan&, const TimeSpan&) = default;

  // "[-][d.]hh:mm:ss[.fffffff]"
  std::string ToString() const;

 private:
  std::int64_t ticks_ = 0;
};

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  DateTime() = default;
  // A calendar date and time; one that does not exist (2 30, 24:00) throws std::out_of_range.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);
  static DateTime FromTicks(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  static DateTime UtcNow();
  static DateTime Now();
  static DateTime FromUnixTimeSeconds(double seconds);  // UTC

  std::int64_t ticks() const { return ticks_; }
  DateTimeKind kind() const { return kind_; }
  int year() const;
  int month() const;
  int day() const;
  int hour() const { return static_cast<int>(ticks_ / kTicksPerHour % 24); }
  int minute() const { return static_cast<int>(ticks_ / kTicksPerMinute % 60); }
  int second() const { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
  int millisecond() const { return static_cast<int>(ticks_ / kTicksPerMillisecond % 1000); }
  int dayOfWeek() const;  // 0 Sunday ... 6 Saturday
  int dayOfYear() const;
  DateTime date() const { return FromTicks(ticks_ - ticks_ % kTicksPerDay, kind_); }

  // Out of years 1 to 9999 throws std::out_of_range.
  DateTime operator+(TimeSpan span) const;
  DateTime operator-(TimeSpan span) const { return *this + -span; }
  TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }
  // Ticks only, as the language library compares them (the kind is not looked at).
  friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
  friend auto operator<=>(const DateTime& a, const DateTime& b) { return a.ticks_ <=> b.ticks_; }

  // Unspecified counts as local for ToUniversalTime and as UTC for ToLocalTime.
  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;
  double ToUnixTimeSeconds() const;  // of the moment, through ToUniversalTime

  // "yyyy-MM-dd HH:mm:ss", or a format of the specifiers yyyy, yy, MM, M, dd, d, HH, H, hh, h,
  // mm, m, ss, s, fff, ff, f, tt; text in single quotes and other characters are copied.
  std::string ToString() const;
  std::string ToString(const std::string& format) const;

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace tilehaven
