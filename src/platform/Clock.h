#pragma once
#include <cstdint>

namespace pondle::platform {

// Local wall-clock date-time as 100 ns ticks since 00:00 on 1 January of the year 1.
class Clock {
public:
  virtual ~Clock() = default;
  // The device's local date-time now, in ticks.
  virtual std::int64_t NowTicks() = 0;
  // Seconds from `from` to `to`.
  static double SecondsBetween(std::int64_t from, std::int64_t to) { return double(to - from) / 1e7; }
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
};

} // namespace pondle::platform
