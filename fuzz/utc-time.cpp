// A UTC time as the server writes it (a transfer code's expiry, a daily board's closing time), read as the client
// reads it: what reads is a date the calendar has, whose ticks give the same date and time back, and reads the
// same written out again; the text shown for a code's expiry copes with any time and any device clock.
#include "online/Leaderboards.h"
#include "online/UtcTime.h"
#include "platform/Clock.h"
#include "ui/AccountText.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace pondle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string iso(reinterpret_cast<const char*>(data), size);
  std::optional<online::UtcTime> t = online::ReadUtcTime(iso);
  std::optional<std::int64_t> ticks = online::UtcTicksOf(iso);
  if (t.has_value() != ticks.has_value()) std::abort();
  for (std::int64_t now :
       {std::int64_t(0), std::int64_t(638'700'000'000'000'000), std::numeric_limits<std::int64_t>::max()})
    if (account_text::ValidFor(iso, now).empty()) std::abort();
  if (account_text::ValidFor(iso, std::nullopt).empty()) std::abort();
  if (!t) return 0;
  if (*ticks < 0 || *ticks != t->Ticks()) std::abort();
  char date[16], written[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t->year, t->month, t->day);
  if (t->second < 60 && online::Leaderboards::DateText(*ticks) != date) std::abort();
  std::snprintf(written, sizeof written, "%sT%02d:%02d:%02dZ", date, t->hour, t->minute, t->second);
  std::optional<online::UtcTime> again = online::ReadUtcTime(written);
  if (!again || again->Ticks() != *ticks) std::abort();
  return 0;
}
