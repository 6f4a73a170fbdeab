/*
 * Checks text from clients against fixed length and character rules, and converts between
 * millisecond times and UTC text. The checks accept or refuse and never alter their input. Both
 * formatters split a moment through one calendar helper, while the parser goes the other way, so
 * formatting the parser's result as a day gives the same text back. No state is kept here between
 * calls.
 */
#include "Validation.h"
#include "text/Utf8.h"
#include <chrono>
#include <cstdio>

namespace pondle::server {

namespace validation {

namespace {
bool Forbidden(long c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}
} // namespace

bool IsDeviceKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 128) return false;
  // Bytes above 0x7F fail whether char is signed (negative, so below 0x20) or unsigned (above
  // 0x7E).
  for (char c : key)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool IsPlayerName(std::string_view name) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    long c = text::NextCodePoint(name, i);
    // Counts code points, not bytes, and stops at the 21st, so a long text is not read to its end.
    if (c < 0 || Forbidden(c) || ++count > 20) return false;
  }
  return count >= 1;
}

bool IsSaveName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

} // namespace validation

namespace utc {

namespace {
struct Civil {
  int year;
  unsigned month, day;
  std::int64_t msOfDay;
};
Civil ToCivil(std::int64_t millis) {
  using namespace std::chrono;
  sys_time<milliseconds> moment{milliseconds(millis)};
  // Rounding down, not toward zero, keeps msOfDay non-negative before 1970: -1 gives 1969-12-31
  // and 86399999.
  sys_days day = floor<days>(moment);
  year_month_day ymd{day};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), (moment - day).count()};
}
} // namespace

std::string Iso8601(std::int64_t millis) {
  Civil c = ToCivil(millis);
  char text[40];
  std::int64_t ms = c.msOfDay;
  // For example, 14976123 ms into the day gives 04:09:36.123.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day, int(ms / 3600000),
                int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
  return text;
}

std::string Day(std::int64_t millis) {
  Civil c = ToCivil(millis);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", c.year, c.month, c.day);
  return text;
}

std::optional<std::int64_t> DayStart(std::string_view text) {
  // The length test comes first, so the indexing and the substr calls below stay in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    for (char c : text.substr(from, length)) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + unsigned(c - '0');
    }
    return value;
  };
  std::optional<unsigned> y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (!y || !m || !d) return std::nullopt;
  using namespace std::chrono;
  year_month_day day{year(int(*y)), month(*m), std::chrono::day(*d)};
  // Catches month 13 or day 00, and knows leap years: 2024-02-29 passes, 2026-02-29 does not.
  if (!day.ok()) return std::nullopt;
  return duration_cast<milliseconds>(sys_days(day).time_since_epoch()).count();
}

} // namespace utc

} // namespace pondle::server
