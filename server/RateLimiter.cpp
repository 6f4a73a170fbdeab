#include "RateLimiter.h"
#include <algorithm>

namespace pondle::server {

RateLimiter::RateLimiter(double rate, double burst, std::size_t trackedKeys)
    : baseRate_(rate), baseBurst_(burst), rate_(rate), burst_(burst),
      trackedKeys_(std::max<std::size_t>(1, trackedKeys)) {}

void RateLimiter::Share(std::int64_t processes) {
  std::lock_guard lock(mutex_);
  double n = double(std::max<std::int64_t>(1, processes));
  rate_ = baseRate_ / n;
  burst_ = std::max(1.0, baseBurst_ / n);
}

double RateLimiter::Level(const Bucket& bucket, double now) const {
  return std::min(burst_, bucket.level + std::max(0.0, now - bucket.updated) * rate_);
}

double RateLimiter::Take(const std::string& key, double now) {
  std::lock_guard lock(mutex_);
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    if (buckets_.size() >= trackedKeys_) {
      // The least recently used bucket that is not refusing its key makes room (the oldest is the
      // fullest, usually refilled, the same as no bucket). Forgetting a throttled one would hand its
      // client a full burst: when the oldest few all are, the table is flooded and the newcomer waits.
      auto victim = order_.end();
      int looked = 0;
      for (auto it = order_.end(); it != order_.begin() && looked < 32 && victim == order_.end(); ++looked)
        if (Level(*--it, now) >= 1) victim = it;
      if (victim == order_.end()) return 1 / rate_;
      buckets_.erase(victim->key);
      order_.erase(victim);
    }
    order_.push_front(Bucket{key, burst_, now});
    found = buckets_.emplace(key, order_.begin()).first;
  } else {
    order_.splice(order_.begin(), order_, found->second);
  }
  Bucket& bucket = *found->second;
  bucket.level = Level(bucket, now);
  bucket.updated = now;
  if (bucket.level >= 1) {
    bucket.level -= 1;
    return 0;
  }
  return (1 - bucket.level) / rate_;
}

} // namespace pondle::server
