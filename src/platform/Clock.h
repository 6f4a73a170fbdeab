#pragma once
#include <cstdint>

namespace pondle::platform {

// Local wall-clock date-time as 100 ns ticks since 00:00 on 1 January of the year 1.
class Clock {
public:
  virtual ~Clock() = default;
  // The device's local date-time now, in ticks.
  virtual std::int64_t NowTicks() = 0;
  // The local date-time minus the UTC one, in ticks (the zone's offset): days that are the same for
  // every player begin at midnight UTC.
  virtual std::int64_t UtcOffsetTicks() { return 0; }
  std::int64_t UtcNowTicks() { return NowTicks() - UtcOffsetTicks(); }
  // Seconds from `from` to `to`.
  // Exact for any two real date-times; stamps far apart (a corrupt record) fall back to doubles
  // instead of overflowing.
  static double SecondsBetween(std::int64_t from, std::int64_t to) {
    std::int64_t ticks;
    if (__builtin_sub_overflow(to, from, &ticks)) return (double(to) - double(from)) / 1e7;
    return double(ticks) / 1e7;
  }
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
};

} // namespace pondle::platform
