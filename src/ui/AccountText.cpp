/*
 * Builds the sentences the account screens show. Reason compares an error with the known service
 * reasons, then with the server's "name: " prefix, and otherwise quotes it. ValidFor reads the
 * expiry and picks a wording by how much time is left, falling back to the plain date when the
 * current time is missing or too far off.
 */
#include "ui/AccountText.h"
#include "online/UtcTime.h"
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

// Indexed by month - 1, so month 1 reads "Jan".
const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

std::string ValidFor(const std::string& expires, std::optional<std::int64_t> utcNowTicks) {
  std::optional<online::UtcTime> until = online::ReadUtcTime(expires);
  if (!until) return "Valid for a day at most";
  if (utcNowTicks) {
    double left = platform::Clock::SecondsBetween(*utcNowTicks, until->Ticks());
    if (left <= 0) return "This code has expired";
    // More than a week left falls through to the date at the end.
    if (left <= 7 * 86400.0) {
      // From 90 minutes on, the time is rounded to the nearest hour: 5400 seconds is 1.5 hours and
      // reads "2 hours", while 5399 seconds reads "89 more minutes". The smallest hour count is
      // therefore 2, and no singular is needed.
      if (left >= 90 * 60) {
        long hours = std::lround(left / 3600);
        return "Valid for " + std::to_string(hours) + " hours";
      }
      // Minutes are rounded down but kept at 1 or more, so 45 seconds left reads "1 more minute"
      // and not 0.
      long minutes = std::max(1L, long(left / 60));
      return "Valid for " + std::to_string(minutes) + (minutes == 1 ? " more minute" : " more minutes");
    }
  }
  // The device's clock is not to be trusted for this (or unknown): the time itself, as the server gave it.
  return "Valid until " + std::to_string(until->day) + " " + Months[until->month - 1] + " " +
         std::to_string(until->year) + ", " + Two(until->hour) + ":" + Two(until->minute) + " UTC";
}

} // namespace pondle::account_text
