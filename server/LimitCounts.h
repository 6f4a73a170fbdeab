#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::server {

// One process's takes from a shared token bucket since it last told the others.
struct BucketTake {
  std::string key;
  double taken = 0;
  double rate = 0; // the bucket refills at this many a second
  double burst = 0;
};

// The counts behind the limits that hold for the whole service, kept where every server process sees them
// (the database, or Redis). Calls may throw StorageError; the caller then limits on its own.
class LimitCounts {
public:
  virtual ~LimitCounts() = default;
  // Takes each bucket's `taken` at `now` (seconds), the bucket refilled at its rate since its last take and
  // holding at most its burst; a bucket missing is full. A bucket may fall below zero, and must refill past
  // that before it holds a request again. Answers each bucket's level after its take, in the order given.
  virtual std::vector<double> Take(const std::vector<BucketTake>& takes, double now) = 0;
  // The times (milliseconds) of the newest `most` events of `key` after `since`, newest first.
  virtual std::vector<std::int64_t> Events(const std::string& key, std::int64_t since, std::int64_t most) = 0;
  // Notes an event of `key` at `at`, forgotten after `forgotten`.
  virtual void AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) = 0;
  // Drops the buckets full by `now` (seconds) and the events forgotten by `nowMillis`.
  virtual void Forget(double now, std::int64_t nowMillis) = 0;
};

} // namespace pondle::server
