#pragma once
#include "platform/Clock.h"
#include <cstdint>

namespace pondle::platform {

// A wall clock that moves only when told to (the simulator's --now and clock commands), so a run of the
// same commands always sees the same times.
class ManualClock : public platform::Clock {
public:
  // Local midnight, 1 January 2024.
  static constexpr std::int64_t Jan1st2024 = 638396640000000000;
  explicit ManualClock(std::int64_t ticks = Jan1st2024) : ticks_(ticks) {}
  std::int64_t NowTicks() override { return ticks_; }
  void Set(std::int64_t ticks) { ticks_ = ticks; }
  // Moves the clock by `seconds` (back when negative). False, the clock unmoved, when the move has no 64-bit
  // tick count or the time it reaches is before the year 1 or past the last 64-bit tick (29 000 years on).
  bool AdvanceSeconds(double seconds) {
    double ticks = seconds * double(TicksPerSecond);
    // ±2^63 are exact doubles; the comparison also refuses NaN.
    if (!(ticks > -9223372036854775808.0 && ticks < 9223372036854775808.0)) return false;
    std::int64_t next;
    if (__builtin_add_overflow(ticks_, std::int64_t(ticks), &next) || next < 0) return false;
    ticks_ = next;
    return true;
  }

private:
  std::int64_t ticks_;
};

} // namespace pondle::platform
