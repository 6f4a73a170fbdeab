/*
 * Checks SplashInit::CompareVersions on a table of version pairs, each in both directions, so that
 * swapping the arguments must flip the sign.
 */
#include "app/SplashInit.h"
#include <gtest/gtest.h>

using pondle::SplashInit;

TEST(VersionCompare, OrdersPartByPartWithNumbersAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order; // sign of CompareVersions(a, b)
  };
  const Case cases[] = {
      {"1.2", "1.2", 0},
      {"1.9", "1.10", -1},
      {"1.10", "1.9", 1},
      {"2.0", "1.99", 1},
      {"1.2.0", "1.2", 0},
      {"1.2", "1.2.1", -1},
      {"1.0.0B", "1.0.0b", 0},
      {"1.0.0-Beta", "1.0.0-alpha", 1},
      {"1.2b", "1.2a", 1},
      {"1.10b", "1.9b", 1},
      {"01.02", "1.2", 0},
      {" 1.2 ", "1.2", 0},
      {"", "", 0},
      {"1.0", "", 1},
      {"99999999999999999999.1", "99999999999999999998.9", 1},
  };
  for (const Case& c : cases) {
    int got = SplashInit::CompareVersions(c.a, c.b);
    // Only the sign matters, so the size of the result is free: a result of 5 becomes 1 - 0 = 1,
    // and -3 becomes 0 - 1 = -1.
    int sign = (got > 0) - (got < 0);
    EXPECT_EQ(sign, c.order) << '"' << c.a << "\" vs \"" << c.b << '"';
    int back = SplashInit::CompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.order) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}
