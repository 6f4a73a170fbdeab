#include "RateLimiter.h"
#include <algorithm>

namespace pondle::server {

RateLimiter::RateLimiter(double rate, double burst, std::size_t trackedKeys)
    : rate_(rate), burst_(burst), trackedKeys_(trackedKeys) {}

double RateLimiter::Take(const std::string& key, double now) {
  std::lock_guard lock(mutex_);
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    if (buckets_.size() >= trackedKeys_) Prune(now);
    found = buckets_.emplace(key, Bucket{burst_, now}).first;
  }
  Bucket& bucket = found->second;
  bucket.level = std::min(burst_, bucket.level + std::max(0.0, now - bucket.updated) * rate_);
  bucket.updated = now;
  if (bucket.level >= 1) {
    bucket.level -= 1;
    return 0;
  }
  return (1 - bucket.level) / rate_;
}

void RateLimiter::Prune(double now) {
  // A bucket that has refilled is the same as no bucket: forget it.
  std::erase_if(buckets_,
                [&](const auto& entry) { return entry.second.level + (now - entry.second.updated) * rate_ >= burst_; });
  // Still full of busy keys (a flood from many addresses): start over rather than grow without end.
  if (buckets_.size() >= trackedKeys_) buckets_.clear();
}

} // namespace pondle::server
