/*
 * Keeps token buckets and event times in Redis, so that processes using the same prefix count
 * together. Take updates all its buckets in one script run, while Events and AddEvent read and
 * write a sorted set scored by time. They all go through Call, which borrows a pooled connection
 * and turns a failure to get one into RedisError. Buckets and events have their own key prefixes,
 * so the same key can serve both.
 */
#include "RedisLimitCounts.h"
#include "Crypto.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <hiredis/hiredis.h>

namespace pondle::server {

namespace {

// KEYS: the buckets; ARGV: now, then taken, rate and burst of each. Answers each level, as text (a number
// would come back cut to a whole one). A bucket expires once it would be full again: the same as none.
constexpr const char* TakeScript = R"lua(
local now = tonumber(ARGV[1])
local out = {}
for i, key in ipairs(KEYS) do
  local taken, rate, burst = tonumber(ARGV[3 * i - 1]), tonumber(ARGV[3 * i]), tonumber(ARGV[3 * i + 1])
  local kept = redis.call('HMGET', key, 'level', 'updated')
  local level, updated = burst, now
  if kept[1] and kept[2] then
    level, updated = tonumber(kept[1]), tonumber(kept[2])
  end
  level = math.min(burst, level + math.max(0, now - updated) * rate) - taken
  redis.call('HSET', key, 'level', string.format('%.17g', level), 'updated', string.format('%.17g', math.max(updated, now)))
  local full = 366 * 24 * 3600
  if rate > 0 then full = math.min(full, (burst - level) / rate) end
  redis.call('PEXPIRE', key, math.ceil(full * 1000) + 1000)
  out[i] = string.format('%.17g', level)
end
return out
)lua";

// 17 significant digits bring a double back exactly when it is read again.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

} // namespace

RedisLimitCounts::RedisLimitCounts(const std::string& url, std::string prefix, const Settings& settings)
    : prefix_(std::move(prefix) + ":limit:"), process_(crypto::Sha256Hex(crypto::RandomBytes(8)).substr(0, 12)),
      pool_(std::size_t(settings.pool_size), std::chrono::milliseconds(settings.pool_wait_ms), [url, settings] {
        auto [host, port] = RedisHostAndPort(url);
        return std::make_unique<RedisConnection>(host, port, settings.rank_timeout_ms);
      }) {}

RedisReply RedisLimitCounts::Call(const std::vector<std::string>& command) {
  auto lease = [&] {
    try {
      return pool_.Acquire();
    } catch (const RedisError&) {
      throw;
    } catch (const StorageError& e) {
      throw RedisError(e.what()); // no connection free in time
    }
  }();
  try {
    return lease->Command(command);
  } catch (...) {
    lease.MarkBroken(); // a timed-out connection may still get the old answer: open a fresh one
    throw;
  }
}

// With burst 10, rate 2 and a level of 4 kept 3 s ago, taking 5 leaves min(10, 4 + 6) - 5 = 5, and
// the key expires after 2.5 s plus one more. A level may go below zero when more was taken than
// the bucket held.
std::vector<double> RedisLimitCounts::Take(const std::vector<BucketTake>& takes, double now) {
  if (takes.empty()) return {};
  // The key count tells Redis where KEYS end and ARGV begins. The script reads bucket i at ARGV 3i
  // - 1 to 3i + 1, so the order of the pushes below must match it.
  std::vector<std::string> command{"EVAL", TakeScript, std::to_string(takes.size())};
  for (const BucketTake& t : takes) command.push_back(prefix_ + "b:" + t.key);
  command.push_back(Number(now));
  for (const BucketTake& t : takes) {
    command.push_back(Number(t.taken));
    command.push_back(Number(t.rate));
    command.push_back(Number(t.burst));
  }
  RedisReply r = Call(command);
  if (r->type != REDIS_REPLY_ARRAY || r->elements != takes.size()) throw RedisError("redis: unexpected levels");
  std::vector<double> levels;
  for (std::size_t i = 0; i < r->elements; ++i) {
    const redisReply* level = r->element[i];
    if (level->type != REDIS_REPLY_STRING) throw RedisError("redis: unexpected level");
    levels.push_back(std::strtod(std::string(level->str, level->len).c_str(), nullptr));
  }
  return levels;
}

std::vector<std::int64_t> RedisLimitCounts::Events(const std::string& key, std::int64_t since, std::int64_t most) {
  // The "(" leaves out an event at since itself; the newest come first, so the limit drops the
  // oldest.
  RedisReply r = Call({"ZREVRANGEBYSCORE", prefix_ + "e:" + key, "+inf", "(" + std::to_string(since), "WITHSCORES",
                       "LIMIT", "0", std::to_string(most)});
  if (r->type != REDIS_REPLY_ARRAY) throw RedisError("redis: unexpected events");
  std::vector<std::int64_t> times;
  // Members and scores alternate, and the time is the score, at the odd indexes.
  for (std::size_t i = 1; i < r->elements; i += 2)
    times.push_back(std::strtoll(std::string(r->element[i]->str, r->element[i]->len).c_str(), nullptr, 10));
  return times;
}

void RedisLimitCounts::AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) {
  std::string set = prefix_ + "e:" + key;
  // Two events in one millisecond need different members, or ZADD would keep them as one.
  std::string member = std::to_string(at) + ":" + process_ + ":" + std::to_string(events_.fetch_add(1));
  // An event at 100000 forgotten at 160000 gives 60000: scores below 40000 go and the set lasts
  // 60000 ms more. It is at least 1, since PEXPIRE with zero or less deletes the set.
  std::int64_t window = std::max<std::int64_t>(1, forgotten - at);
  Call({"ZADD", set, std::to_string(at), member});
  Call({"ZREMRANGEBYSCORE", set, "-inf", "(" + std::to_string(at - window)});
  Call({"PEXPIRE", set, std::to_string(window)});
}

// Buckets and event sets expire by themselves.
void RedisLimitCounts::Forget(double, std::int64_t) { Call({"PING"}); }

} // namespace pondle::server
