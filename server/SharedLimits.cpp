#include "SharedLimits.h"
#include "Storage.h"
#include <algorithm>
#include <condition_variable>
#include <vector>

namespace pondle::server {

namespace {

// A bucket's level at `now` from its last answer, before what was taken since.
double Refilled(double seen, double seenAt, double rate, double burst, double now) {
  return std::min(burst, seen + std::max(0.0, now - seenAt) * rate);
}

// Levels closer than this count as equal: the processes' clocks and float sums differ a little.
constexpr double Slack = 0.5;
constexpr double ForgetSeconds = 10; // how often the full buckets and old events are dropped from the counts

} // namespace

SharedLimits::SharedLimits(std::unique_ptr<LimitCounts> counts, double syncSeconds, std::size_t trackedKeys,
                           LogLine log)
    : counts_(std::move(counts)), syncSeconds_(std::max(0.001, syncSeconds)),
      trackedPerShard_(std::max<std::size_t>(1, trackedKeys / 16)), log_(std::move(log)) {}

SharedLimits::~SharedLimits() = default;

SharedLimits::Shard& SharedLimits::ShardOf(const std::string& key) {
  return shards_[std::hash<std::string>{}(key) % shards_.size()];
}

void SharedLimits::SetProcesses(std::int64_t processes) {
  if (processes_.exchange(processes) > 1 && processes <= 1) Forget(); // what was learnt is no longer kept up
}

bool SharedLimits::Active() const { return counts_ && processes_ > 1 && !failing_; }

void SharedLimits::Forget() {
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    shard.buckets.clear();
  }
}

void SharedLimits::Failed(const std::string& why) {
  if (!failing_.exchange(true) && log_)
    log_("limits: " + why + "; each server takes its share of the limits on its own until the shared counts answer");
  Forget();
}

std::optional<double> SharedLimits::Take(const std::string& key, double rate, double burst, double now) {
  if (!Active()) return std::nullopt;
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  auto found = shard.buckets.find(key);
  if (found == shard.buckets.end()) {
    // Idle full buckets go at every sync; a table still full holds throttled keys, which are never
    // forgotten early (a forgotten one would be taken for full): the newcomer waits.
    if (shard.buckets.size() >= trackedPerShard_) return rate > 0 ? 1 / rate : syncSeconds_;
    Bucket fresh;
    fresh.seen = burst;
    fresh.seenAt = now;
    found = shard.buckets.emplace(key, fresh).first;
  }
  Bucket& b = found->second;
  b.rate = rate;
  b.burst = burst;
  double refilled = Refilled(b.seen, b.seenAt, rate, burst, now);
  double taken = b.inFlight + b.pending;
  double level = refilled - taken;
  if (level < 1) return rate > 0 ? (1 - level) / rate : 3600.0;
  std::int64_t processes = std::max<std::int64_t>(1, processes_);
  if (b.aloneAnswers < 2) {
    // The last answer may predate what the others took meanwhile: reckon each took as much as this process
    // sent then, until an answer (asked for with nothing taken) tells.
    double unseen = b.lastSent * double(processes - 1);
    if (level - unseen < 1) {
      b.answerWanted = true;
      return syncSeconds_;
    }
    if (taken >= std::max(1.0, (refilled - unseen) / double(processes))) return syncSeconds_;
  }
  b.pending += 1;
  return 0.0;
}

void SharedLimits::Sync(double now) {
  if (!counts_ || processes_ <= 1) return;
  std::lock_guard syncLock(syncMutex_);
  if (failing_) {
    // Looked at again once a second, not every interval: a database that fails now and then logs two lines
    // a second at most, and one that struggles is not pressed.
    if (now - lastFailure_ < 1) return;
    lastFailure_ = now;
    try {
      counts_->Forget(now, std::int64_t(now * 1000));
      lastForget_ = now;
    } catch (const StorageError&) {
      return;
    }
    failing_ = false;
    if (log_) log_("limits: the shared counts answer again; the limits hold for all servers together");
    return;
  }
  std::vector<BucketTake> takes;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
      Bucket& b = it->second;
      if (b.pending > 0 || b.answerWanted) {
        b.expected = Refilled(b.seen, b.seenAt, b.rate, b.burst, now) - b.inFlight - b.pending;
        takes.push_back(BucketTake{it->first, b.pending, b.rate, b.burst});
        b.inFlight += b.pending;
        b.pending = 0;
        b.answerWanted = false;
      } else if (b.inFlight == 0 && Refilled(b.seen, b.seenAt, b.rate, b.burst, now) >= b.burst) {
        it = shard.buckets.erase(it); // the same as a bucket never seen
        continue;
      }
      ++it;
    }
  }
  // Every process writes its buckets in key order, so two syncs never wait on each other's rows in a circle.
  std::sort(takes.begin(), takes.end(), [](const BucketTake& a, const BucketTake& b) { return a.key < b.key; });
  std::vector<double> levels;
  try {
    if (!takes.empty()) levels = counts_->Take(takes, now);
    if (levels.size() != takes.size())
      throw StorageError("the shared counts answered " + std::to_string(levels.size()) + " buckets of " +
                         std::to_string(takes.size()));
    if (now - lastForget_ >= ForgetSeconds) {
      counts_->Forget(now, std::int64_t(now * 1000));
      lastForget_ = now;
    }
  } catch (const StorageError& e) {
    lastFailure_ = now;
    Failed(e.what());
    return;
  }
  for (std::size_t i = 0; i < takes.size(); ++i) {
    Shard& shard = ShardOf(takes[i].key);
    std::lock_guard lock(shard.mutex);
    auto found = shard.buckets.find(takes[i].key);
    if (found == shard.buckets.end()) continue;
    Bucket& b = found->second;
    b.aloneAnswers = levels[i] >= b.expected - Slack ? b.aloneAnswers + 1 : 0;
    b.seen = levels[i];
    b.seenAt = now;
    b.lastSent = takes[i].taken;
    b.inFlight = std::max(0.0, b.inFlight - takes[i].taken);
  }
}

std::optional<double> SharedLimits::EventWait(const std::string& key, std::int64_t most, std::int64_t windowMillis,
                                              std::int64_t nowMillis) {
  if (!Active()) return std::nullopt;
  std::vector<std::int64_t> times;
  try {
    times = counts_->Events(key, nowMillis - windowMillis, most);
  } catch (const StorageError& e) {
    Failed(e.what());
    return std::nullopt;
  }
  if (std::int64_t(times.size()) < most || times.empty()) return 0.0;
  // An event after now (a clock set back) counts as made now: no wait outlasts the window.
  std::int64_t oldest = std::min(times.back(), nowMillis);
  return double(std::max<std::int64_t>(0, oldest + windowMillis - nowMillis)) / 1000;
}

bool SharedLimits::AddEvent(const std::string& key, std::int64_t windowMillis, std::int64_t nowMillis) {
  if (!Active()) return false;
  try {
    counts_->AddEvent(key, nowMillis, nowMillis + windowMillis);
    return true;
  } catch (const StorageError& e) {
    Failed(e.what());
    return false;
  }
}

void SharedLimits::StartSyncing(std::chrono::milliseconds interval, std::function<double()> now) {
  syncer_ = std::jthread([this, interval, now = std::move(now)](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, stop, interval, [] { return false; }) && !stop.stop_requested()) {
      try {
        Sync(now());
      } catch (const std::exception& e) {
        Failed(e.what());
      }
    }
  });
}

} // namespace pondle::server
