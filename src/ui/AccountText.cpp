#include "ui/AccountText.h"
#include "online/UtcTime.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include <cmath>

namespace pondle::account_text {

using Services = platform::GameServices;

std::string Reason(const std::string& error, const text::Catalogue& texts) {
  if (error == Services::NoServer) return texts.Get("account.noServer");
  if (error == Services::TooManyTries) return texts.Get("account.tooManyTries");
  if (error == Services::UnknownCode) return texts.Get("account.unknownCode");
  if (error == Services::NameTaken) return texts.Get("account.nameTaken");
  if (error == Services::NotOffered) return texts.Get("account.notOffered");
  // The server's rule for a name, "name: at most 20 characters", told as a sentence (in the server's words).
  if (error.rfind("name: ", 0) == 0) return texts.Get("account.nameRule", {{"rule", error.substr(6)}});
  if (error.empty()) return texts.Get("account.failed");
  return texts.Get("account.serverSaid", {{"what", error}});
}

namespace {

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

} // namespace

std::string ValidFor(const std::string& expires, std::optional<std::int64_t> utcNowTicks,
                     const text::Catalogue& texts) {
  std::optional<online::UtcTime> until = online::ReadUtcTime(expires);
  if (!until) return texts.Get("move.valid.unknown");
  if (utcNowTicks) {
    double left = platform::Clock::SecondsBetween(*utcNowTicks, until->Ticks());
    if (left <= 0) return texts.Get("move.valid.expired");
    if (left <= 7 * 86400.0) {
      if (left >= 90 * 60) return texts.Get("move.valid.hours", {{"hours", std::lround(left / 3600)}});
      return texts.Get("move.valid.minutes", {{"minutes", std::max(1L, long(left / 60))}});
    }
  }
  // The device's clock is not to be trusted for this (or unknown): the time itself, as the server gave it.
  return texts.Get("move.valid.until", {{"day", texts.Day(int(until->year), until->month, until->day)},
                                        {"time", Two(until->hour) + ":" + Two(until->minute)}});
}

} // namespace pondle::account_text
