#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondle::server {

// Counts the players created from each address over the last hour, in this process (its share of the
// service's count when several serve: Share). At most `tracked`
// addresses are kept; beyond that the one whose last creation is oldest is forgotten.
class NewPlayerLimiter {
public:
  NewPlayerLimiter(std::int64_t perHour, std::size_t tracked)
      : basePerHour_(perHour), perHour_(perHour), tracked_(tracked) {}
  // This process's share when `processes` serve together (at least one player an hour).
  void Share(std::int64_t processes) {
    std::lock_guard lock(mutex_);
    perHour_ = std::max<std::int64_t>(1, basePerHour_ / std::max<std::int64_t>(1, processes));
  }

  // 0 when the address may create a player now, else the seconds until it may.
  double Wait(const std::string& key, std::int64_t nowMillis);
  void Created(const std::string& key, std::int64_t nowMillis);

private:
  static constexpr std::int64_t Hour = 3600 * 1000;
  void Expire(std::deque<std::int64_t>& times, std::int64_t now);

  std::int64_t basePerHour_;
  std::int64_t perHour_;
  std::size_t tracked_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::int64_t>> created_;
};

} // namespace pondle::server
