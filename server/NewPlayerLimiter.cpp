/*
 * Keeps a sliding hour of creation times per key: Wait answers from them and notes nothing, so a
 * creation counts only once Created is called.
 */
#include "NewPlayerLimiter.h"

namespace pondle::server {

void NewPlayerLimiter::Expire(std::deque<std::int64_t>& times, std::int64_t now) {
  // A wall clock set back leaves creations after now: they count as made now, so that no wait outlasts the hour.
  for (auto it = times.rbegin(); it != times.rend() && *it > now; ++it) *it = now;
  while (!times.empty() && times.front() <= now - Hour) times.pop_front();
}

double NewPlayerLimiter::Wait(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto found = created_.find(key);
  if (found == created_.end()) return 0;
  Expire(found->second, now);
  if (std::int64_t(found->second.size()) < perHour_) return 0;
  // The oldest creation leaves the hour first: if made 50 minutes ago, 600000 ms remain, answered
  // as 600 seconds.
  return double(found->second.front() + Hour - now) / 1000;
}

void NewPlayerLimiter::Created(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Only a new key at the cap pays for this sweep.
  if (created_.size() >= tracked_ && !created_.count(key)) {
    auto oldest = created_.end();
    for (auto it = created_.begin(); it != created_.end();) {
      Expire(it->second, now);
      if (it->second.empty()) {
        // Erasing invalidates only this entry's iterator, so `oldest` stays valid.
        it = created_.erase(it);
        continue;
      }
      if (oldest == created_.end() || it->second.back() < oldest->second.back()) oldest = it;
      ++it;
    }
    // Needed only when expiry freed no room.
    if (created_.size() >= tracked_ && oldest != created_.end()) created_.erase(oldest);
  }
  std::deque<std::int64_t>& times = created_[key];
  times.push_back(now);
  while (std::int64_t(times.size()) > perHour_) times.pop_front();
}

} // namespace pondle::server
