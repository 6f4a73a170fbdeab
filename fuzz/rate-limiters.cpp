// The server's rate limiters with a clock that moves as a real one may: on, standing, by leaps, and back (a
// wall clock set back). Whatever the order of requests and times, a limiter's wait is a number from none to what
// its rate and window allow, and with a clock that only moves on, a key never gets more requests than its burst
// and its rate allow over the time seen.
#include "FuzzSupport.h"
#include "NewPlayerLimiter.h"
#include "RateLimiter.h"
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

using namespace pondle::server;

// Input: rate, burst, tracked keys and per-hour picks, then 3 bytes a step: key, time step, what is asked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pondle::fuzz::ByteReader input(data, size);
  static const double Rates[] = {0.001, 0.05, 1, 2, 20, 50, 1e6, 1e12};
  static const double Bursts[] = {1, 1.5, 10, 200, 1e9};
  static const std::size_t Tracked[] = {1, 2, 3, 16};
  const double rate = Rates[input.Below(8)], burst = Bursts[input.Below(5)];
  const std::size_t tracked = Tracked[input.Below(4)];
  const std::int64_t perHour = 1 + input.Below(4);
  RateLimiter limiter(rate, burst, tracked);
  NewPlayerLimiter newPlayers(perHour, tracked);

  double now = 1.798e9; // seconds, as the server's wall clock gives them
  bool onlyOn = true;   // the clock has not gone back yet
  struct Seen {
    double first;
    double allowed = 0;
  };
  std::map<std::string, Seen> seen;
  while (!input.Empty()) {
    std::string key = "a:" + std::to_string(input.Below(6));
    auto step = std::int8_t(input.Byte());
    std::uint8_t what = input.Byte();
    // mostly small steps, now and then a leap of days; a negative one sets the clock back
    double by = (what & 0x80) ? step * 3600.0 * 24 : step * 0.05;
    if (by < 0) onlyOn = false;
    now += by;
    std::int64_t millis = std::int64_t(now * 1000);
    switch (what & 3) {
    case 0:
    case 1: {
      double wait = limiter.Take(key, now);
      if (!(wait >= 0 && wait <= 1 / rate * (1 + 1e-9))) std::abort();
      if (wait == 0) {
        auto [it, added] = seen.try_emplace(key, Seen{now});
        it->second.allowed += 1;
        // Forgotten buckets start full again: only the tracked ones are held to the bound.
        if (onlyOn && tracked >= 6 && it->second.allowed > burst + (now - it->second.first) * rate + 1 + 1e-6)
          std::abort();
      }
      break;
    }
    case 2: {
      double wait = newPlayers.Wait(key, millis);
      if (!(wait >= 0 && wait <= 3600)) std::abort();
      break;
    }
    case 3:
      if (newPlayers.Wait(key, millis) == 0) newPlayers.Created(key, millis);
      break;
    }
  }
  return 0;
}
