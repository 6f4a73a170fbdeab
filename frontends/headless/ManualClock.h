#pragma once
#include "platform/Clock.h"
#include <cstdint>

namespace pondle::headless {

// A wall clock that moves only when told to (the simulator's --now and clock commands), so a run of the
// same commands always sees the same times.
class ManualClock : public platform::Clock {
public:
  // Local midnight, 1 January 2024.
  static constexpr std::int64_t Jan1st2024 = 638396640000000000;
  explicit ManualClock(std::int64_t ticks = Jan1st2024) : ticks_(ticks) {}
  std::int64_t NowTicks() override { return ticks_; }
  void Set(std::int64_t ticks) { ticks_ = ticks; }
  void AdvanceSeconds(double seconds) { ticks_ += std::int64_t(seconds * double(TicksPerSecond)); }

private:
  std::int64_t ticks_;
};

} // namespace pondle::headless
