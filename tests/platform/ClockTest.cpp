#include "platform/Clock.h"
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using pondle::platform::Clock;

TEST(Clock, SecondsBetweenIsExactNearbyAndNeverOverflowsFarApart) {
  const std::int64_t jan2024 = 638396640000000000;
  EXPECT_EQ(Clock::SecondsBetween(jan2024, jan2024 + 4 * 3600 * Clock::TicksPerSecond), 14400.0);
  EXPECT_EQ(Clock::SecondsBetween(jan2024 + 1, jan2024), -1e-7);
  // A corrupt record may hold any 64-bit stamp: the gap is huge, never wrapped into the wrong sign.
  EXPECT_GT(Clock::SecondsBetween(std::numeric_limits<std::int64_t>::min(), jan2024), 9e11);
  EXPECT_LT(Clock::SecondsBetween(std::numeric_limits<std::int64_t>::max(), -jan2024), -9e11);
}
