#include "RateLimiter.h"
#include "NewPlayerLimiter.h"
#include <gtest/gtest.h>

namespace pondle::server {
namespace {

TEST(RateLimiter, AFullTableForgetsTheLeastRecentlyUsedAndNeverAThrottledClient) {
  RateLimiter limiter(1, 2, 3); // 1 a second, bursts of 2, three buckets
  double now = 100;
  EXPECT_EQ(limiter.Take("flooder", now), 0);
  EXPECT_EQ(limiter.Take("flooder", now), 0);
  EXPECT_GT(limiter.Take("flooder", now), 0); // throttled
  EXPECT_EQ(limiter.Take("b", now + 0.1), 0);
  EXPECT_EQ(limiter.Take("c", now + 0.2), 0);
  // The table is full; the flooder is the least recently used but still throttled, so "b" goes.
  EXPECT_EQ(limiter.Take("d", now + 0.3), 0);
  EXPECT_GT(limiter.Take("flooder", now + 0.3), 0);
  // "b" was forgotten: it comes back with a fresh bucket, taking the place of "c" (now the oldest).
  EXPECT_EQ(limiter.Take("b", now + 0.4), 0);
  EXPECT_EQ(limiter.Take("b", now + 0.4), 0);
  EXPECT_GT(limiter.Take("b", now + 0.4), 0);

  // Three throttled keys: a newcomer waits rather than push one of them out.
  RateLimiter tight(1, 1, 3);
  for (const char* key : {"x", "y", "z"}) {
    EXPECT_EQ(tight.Take(key, now), 0);
    EXPECT_GT(tight.Take(key, now), 0);
  }
  EXPECT_GT(tight.Take("newcomer", now + 0.5), 0);
  EXPECT_GT(tight.Take("x", now + 0.5), 0);
  // Once they refill, room is made again.
  EXPECT_EQ(tight.Take("newcomer", now + 2), 0);
}

// A wall clock set back a day: an address that used up its hour waits at most an hour, not the day as well.
TEST(NewPlayerLimiter, AClockSetBackNeverMakesAnAddressWaitMoreThanAnHour) {
  NewPlayerLimiter limiter(2, 16);
  const std::int64_t day = 24 * 3600 * 1000LL, now = 1'798'000'000'000;
  limiter.Created("a", now);
  limiter.Created("a", now + 1000);
  EXPECT_NEAR(limiter.Wait("a", now + 1000), 3599, 1);
  EXPECT_NEAR(limiter.Wait("a", now - day), 3600, 1e-9);
  EXPECT_EQ(limiter.Wait("a", now - day + 3600 * 1000), 0);
}

} // namespace
} // namespace pondle::server
