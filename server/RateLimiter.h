#pragma once
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondle::server {

// Token buckets by key (an address, a token's digest): each holds up to `burst` requests and refills at
// `rate` a second. Counts are per server process; with several, each takes its share (Share). At most `trackedKeys`
// buckets are kept: a new key then takes the place of the least recently used one that is not refusing its key, so a
// throttled client is never forgotten early (a flood that leaves only throttled buckets makes a new key wait).
class RateLimiter {
public:
  RateLimiter(double rate, double burst, std::size_t trackedKeys);

  // Takes one request from the key's bucket at time `now` (seconds); 0 when allowed, otherwise the
  // seconds until the bucket holds a request again.
  double Take(const std::string& key, double now);
  // This process's share when `processes` serve together: each allows rate / processes and burst /
  // processes (at least one request), so all of them together never allow more than the limit.
  void Share(std::int64_t processes);

private:
  struct Bucket {
    std::string key;
    double level;
    double updated;
  };
  using Order = std::list<Bucket>; // most recently used first
  double Level(const Bucket& bucket, double now) const;

  double baseRate_, baseBurst_;
  double rate_;
  double burst_;
  std::size_t trackedKeys_;
  std::mutex mutex_;
  Order order_;
  std::unordered_map<std::string, Order::iterator> buckets_;
};

} // namespace pondle::server
