#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pondle::online {

// A UTC date and time as the game's server writes it (ISO 8601): "2026-12-27T05:30:00Z", or with a fraction
// of a second ("2026-12-27T05:30:00.123Z"); no other offset than Z, and only dates the calendar has.
struct UtcTime {
  int year, month, day, hour, minute, second;
  // Ticks since 00:00 on 1 January of the year 1 (the platform clock's count), UTC.
  std::int64_t Ticks() const;
};
// None when `iso` does not read as such a time.
std::optional<UtcTime> ReadUtcTime(const std::string& iso);
// The same as ticks since the year 1; none when it does not read.
std::optional<std::int64_t> UtcTicksOf(const std::string& iso);

} // namespace pondle::online
