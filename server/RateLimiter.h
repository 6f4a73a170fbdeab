#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondle::server {

// Token buckets by key (an address, a token's digest): each holds up to `burst` requests and refills at
// `rate` a second. Counts are per server process.
class RateLimiter {
public:
  RateLimiter(double rate, double burst, std::size_t trackedKeys);

  // Takes one request from the key's bucket at time `now` (seconds); 0 when allowed, otherwise the
  // seconds until the bucket holds a request again.
  double Take(const std::string& key, double now);

private:
  struct Bucket {
    double level;
    double updated;
  };
  void Prune(double now);

  double rate_;
  double burst_;
  std::size_t trackedKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace pondle::server
