#pragma once
#include "platform/Clock.h"
#include "web/WebBridge.h"
#include <cmath>

namespace pondle::web {

// The device's local date-time, and its zone's offset from UTC.
class WebClock : public platform::Clock {
public:
  // Ticks at 00:00 on 1 January 1970, counted from the year 1.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;
  std::int64_t NowTicks() override {
    return UnixEpochTicks + std::int64_t(std::llround(pondle_js_now_local_ms() * 10'000.0));
  }
  std::int64_t UtcOffsetTicks() override { return std::int64_t(std::llround(pondle_js_utc_offset_ms() * 10'000.0)); }
};

} // namespace pondle::web
