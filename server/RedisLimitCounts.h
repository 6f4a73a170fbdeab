#pragma once
#include "ConnectionPool.h"
#include "LimitCounts.h"
#include "RedisConnection.h"
#include "Settings.h"
#include <atomic>
#include <string>

namespace pondle::server {

// The shared limits' counts in Redis, under keys that start with `prefix`: a hash per bucket (taken by one
// script for all the buckets of a sync), gone once it would be full again; a sorted set of event times per
// key, gone a window after its last event. Every call may throw RedisError.
class RedisLimitCounts : public LimitCounts {
public:
  RedisLimitCounts(const std::string& url, std::string prefix, const Settings& settings);

  std::vector<double> Take(const std::vector<BucketTake>& takes, double now) override;
  std::vector<std::int64_t> Events(const std::string& key, std::int64_t since, std::int64_t most) override;
  void AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) override;
  void Forget(double now, std::int64_t nowMillis) override;

private:
  RedisReply Call(const std::vector<std::string>& command);
  std::string prefix_;
  std::string process_; // with the count below, makes each event's member of its set unique
  ConnectionPool<RedisConnection> pool_;
  std::atomic<std::uint64_t> events_{0};
};

} // namespace pondle::server
