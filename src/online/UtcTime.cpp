/*
 * Turns UTC time text into 100 ns ticks since the year 1. Fields are read at fixed positions and
 * range-checked, then the date becomes a day count to which the time of day is added. Ticks checks
 * nothing itself, so it relies on fields that ReadUtcTime has accepted.
 */
#include "online/UtcTime.h"
#include "platform/Clock.h"

namespace pondle::online {

namespace {

// Days from 1 January of the year 1 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromYearOne(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day comes last and shifts no later month. 1970-01-01
  // gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t fromEpoch = era * 146097 + std::int64_t(doe) - 719468; // days since 1970-01-01
  return fromEpoch + 719162;                                                // 0001-01-01 to 1970-01-01
}

bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int DaysIn(int year, int month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

} // namespace

std::int64_t UtcTime::Ticks() const {
  // A second of 60 carries over: 23:59:60 equals 00:00:00 of the next day.
  std::int64_t seconds =
      DaysFromYearOne(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * platform::Clock::TicksPerSecond;
}

std::optional<UtcTime> ReadUtcTime(const std::string& iso) {
  UtcTime t{};
  // The length test comes first because iso[19] and the separators are indexed unchecked.
  if (iso.size() < 20 || iso.size() > 40 || !Digits(iso, 0, 4, t.year) || iso[4] != '-' ||
      !Digits(iso, 5, 2, t.month) || iso[7] != '-' || !Digits(iso, 8, 2, t.day) || iso[10] != 'T' ||
      !Digits(iso, 11, 2, t.hour) || iso[13] != ':' || !Digits(iso, 14, 2, t.minute) || iso[16] != ':' ||
      !Digits(iso, 17, 2, t.second) || iso.back() != 'Z' || (iso[19] != 'Z' && iso[19] != '.'))
    return std::nullopt;
  // The month is tested before DaysIn, which uses it as an array index.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 60)
    return std::nullopt;
  // A fraction of a second is digits only, at least one.
  if (iso[19] == '.' && (iso.size() < 22 || iso.find_first_not_of("0123456789", 20) != iso.size() - 1))
    return std::nullopt;
  // The fraction is dropped: 05:30:00.123Z gives the ticks of 05:30:00Z.
  return t;
}

std::optional<std::int64_t> UtcTicksOf(const std::string& iso) {
  std::optional<UtcTime> t = ReadUtcTime(iso);
  if (!t) return std::nullopt;
  return t->Ticks();
}

} // namespace pondle::online
