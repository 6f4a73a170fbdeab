#include "ui/AccountText.h"
#include "online/UtcTime.h"
#include <gtest/gtest.h>

using namespace pondle;

// How long a code holds reads in hours or minutes while the device's UTC time is known and near, else as the
// server's own UTC time; a code past its time or an unreadable time is never shown as valid for long.
TEST(AccountText, TheTimeACodeHoldsReadsInThePlayersTerms) {
  const std::string expires = "2026-12-27T05:30:00Z";
  const std::int64_t until = *online::UtcTicksOf(expires);
  const std::int64_t second = 10'000'000, hour = 3600 * second;
  struct Case {
    std::optional<std::int64_t> now;
    const char* reads;
  } cases[] = {
      {until - 24 * hour + 5 * second, "Valid for 24 hours"},
      {until - 90 * 60 * second, "Valid for 2 hours"},
      {until - 89 * 60 * second, "Valid for 89 more minutes"},
      {until - 30 * second, "Valid for 1 more minute"},
      {until, "This code has expired"},
      {until - 8 * 24 * hour, "Valid until 27 Dec 2026, 05:30 UTC"}, // a device clock far off
      {std::nullopt, "Valid until 27 Dec 2026, 05:30 UTC"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_text::ValidFor(expires, c.now), c.reads);
  EXPECT_EQ(account_text::ValidFor("tomorrow", until), "Valid for a day at most");
  // times the server never writes: no such month or day, a fraction that is no number
  for (const char* unreadable : {"2026-13-27T05:30:00Z", "2026-02-29T05:30:00Z", "2026-04-31T05:30:00Z",
                                 "2026-12-27T05:30:00.Z", "2026-12-27T05:30:00.1xZ"})
    EXPECT_EQ(account_text::ValidFor(unreadable, std::nullopt), "Valid for a day at most") << unreadable;
  EXPECT_EQ(account_text::ValidFor("2028-02-29T05:30:00.5Z", std::nullopt), "Valid until 29 Feb 2028, 05:30 UTC");
  // the ticks agree with the clock's epoch: 1970-01-01 is 621355968000000000
  EXPECT_EQ(online::UtcTicksOf("1970-01-01T00:00:00.000Z"), 621'355'968'000'000'000);
}
