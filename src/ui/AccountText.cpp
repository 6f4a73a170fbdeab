#include "ui/AccountText.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include <cmath>

namespace pondle::account_text {

using Services = platform::GameServices;

std::string Reason(const std::string& error) {
  if (error == Services::NoServer) return "Could not reach the server. Check your connection and try again.";
  if (error == Services::TooManyTries) return "Too many tries. Wait a minute, then try again.";
  if (error == Services::UnknownCode) return "That code is wrong, used or out of date. Check it and try again.";
  if (error == Services::NameTaken) return "That name is taken";
  if (error == Services::NotOffered) return "This game keeps no account on a server.";
  // The server's rule for a name, "name: at most 20 characters", told as a sentence.
  if (error.rfind("name: ", 0) == 0) return "That name cannot be used: " + error.substr(6);
  if (error.empty()) return "Something went wrong. Please try again.";
  return "The server said: " + error;
}

namespace {

// Days from 1 January of the year 1 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromYearOne(std::int64_t y, unsigned m, unsigned d) {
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

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

std::optional<std::int64_t> IsoTicks(const std::string& iso) {
  int y, mo, d, h, mi, s;
  if (iso.size() < 20 || iso.size() > 40 || !Digits(iso, 0, 4, y) || iso[4] != '-' || !Digits(iso, 5, 2, mo) ||
      iso[7] != '-' || !Digits(iso, 8, 2, d) || iso[10] != 'T' || !Digits(iso, 11, 2, h) || iso[13] != ':' ||
      !Digits(iso, 14, 2, mi) || iso[16] != ':' || !Digits(iso, 17, 2, s) || iso.back() != 'Z' ||
      (iso[19] != 'Z' && iso[19] != '.'))
    return std::nullopt;
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::int64_t seconds = DaysFromYearOne(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
  return seconds * platform::Clock::TicksPerSecond;
}

std::string ValidFor(const std::string& expires, std::optional<std::int64_t> utcNowTicks) {
  std::optional<std::int64_t> until = IsoTicks(expires);
  if (!until) return "Valid for a day at most";
  if (utcNowTicks) {
    double left = platform::Clock::SecondsBetween(*utcNowTicks, *until);
    if (left <= 0) return "This code has expired";
    if (left <= 7 * 86400.0) {
      if (left >= 90 * 60) {
        long hours = std::lround(left / 3600);
        return "Valid for " + std::to_string(hours) + " hours";
      }
      long minutes = std::max(1L, long(left / 60));
      return "Valid for " + std::to_string(minutes) + (minutes == 1 ? " more minute" : " more minutes");
    }
  }
  // The device's clock is not to be trusted for this (or unknown): the time itself, as the server gave it.
  int y = 0, mo = 1, d = 0, h = 0, mi = 0; // each set below: IsoTicks checked the form above
  Digits(expires, 0, 4, y);
  Digits(expires, 5, 2, mo);
  Digits(expires, 8, 2, d);
  Digits(expires, 11, 2, h);
  Digits(expires, 14, 2, mi);
  return "Valid until " + std::to_string(d) + " " + Months[mo - 1] + " " + std::to_string(y) + ", " + Two(h) + ":" +
         Two(mi) + " UTC";
}

} // namespace pondle::account_text
