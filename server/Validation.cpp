#include "Validation.h"
#include <chrono>
#include <cstdio>

namespace pondle::server {

namespace validation {

namespace {
// Decodes one UTF-8 character at `i` (advancing it); -1 for a malformed, overlong or surrogate sequence.
long NextCodePoint(std::string_view text, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? (lead <= 0xEF ? 2 : -1) : lead >= 0xC2 ? 1 : -1;
  if (extra < 0 || i + std::size_t(extra) > text.size()) return -1;
  long value = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i++]);
    if ((next & 0xC0) != 0x80) return -1;
    value = value << 6 | (next & 0x3F);
  }
  static constexpr long Least[] = {0, 0x80, 0x800, 0x10000};
  if (value < Least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return value;
}

bool Forbidden(long c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}
} // namespace

bool IsDeviceKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 128) return false;
  for (char c : key)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool IsPlayerName(std::string_view name) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size();) {
    long c = NextCodePoint(name, i);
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
  sys_days day = floor<days>(moment);
  year_month_day ymd{day};
  return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), (moment - day).count()};
}
} // namespace

std::string Iso8601(std::int64_t millis) {
  Civil c = ToCivil(millis);
  char text[40];
  std::int64_t ms = c.msOfDay;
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

} // namespace utc

} // namespace pondle::server
