#pragma once
#include "LimitCounts.h"
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>

namespace pondle::server {

// The limits that hold for the whole service when several API server processes serve one database: one
// token bucket per key in the shared counts (the database, or Redis), which every process takes from.
//
// A request is decided at once from what this process knows, never by a round trip: every sync interval the
// process sends what it took since the last one and learns each bucket's level, the others' takes included.
// A bucket whose last two answers showed no other process's take is this one's to spend whole. One that
// others take from too, or that it has not seen answered twice yet, it spends at most its share of (the
// level / N, at least one request) between answers, and since an answer may predate what the others took
// meanwhile, it reckons each of them took as much as it sent itself, until an answer asked for with nothing
// taken tells. So an address whose requests all reach one server gets the whole limit (within its first three
// intervals), and servers flooded together spend the level between them. What can still get through beyond
// it: a server meeting a key that others spent takes its first share (burst / N) before its first answer.
// The shared bucket goes below zero by what was taken beyond it and must refill past that before it holds a
// request again: over any span the service allows at most one burst beyond the limit, never a lasting rate.
//
// With one process (or none of the counts to share, or while the counts fail), Take answers none: the
// caller's own limiter decides, as it does with one process.
class SharedLimits {
public:
  using LogLine = std::function<void(const std::string&)>;

  // `counts` may be null: nothing is ever shared. `syncSeconds`: the interval a refused share waits for.
  SharedLimits(std::unique_ptr<LimitCounts> counts, double syncSeconds, std::size_t trackedKeys, LogLine log);
  ~SharedLimits();

  // The API server processes serving now; one ends the sharing.
  void SetProcesses(std::int64_t processes);
  // Whether requests are limited from the shared counts now.
  bool Active() const;
  // The API servers counting together now; 0 while this one counts alone (alone, or the counts failing).
  std::int64_t Sharing() const { return Active() ? processes_.load() : 0; }

  // Takes one request from the key's bucket at `now` (seconds): 0 when allowed, else the seconds until it
  // may be; none when the counts are not shared now.
  std::optional<double> Take(const std::string& key, double rate, double burst, double now);
  // Events of `key` (new players of an address): 0 when another may happen at `nowMillis` with at most
  // `most` in any `windowMillis`, else the seconds until one may; none when the counts are not shared now.
  std::optional<double> EventWait(const std::string& key, std::int64_t most, std::int64_t windowMillis,
                                  std::int64_t nowMillis);
  // Counts an event of `key` for `windowMillis`; false when the counts are not shared now.
  bool AddEvent(const std::string& key, std::int64_t windowMillis, std::int64_t nowMillis);

  // Sends the takes since the last sync and learns the buckets' levels. Called every sync interval (by the
  // thread StartSyncing starts, or a test).
  void Sync(double now);
  // Syncs every `interval` on a thread of its own, reading the time from `now` (seconds), until destroyed.
  void StartSyncing(std::chrono::milliseconds interval, std::function<double()> now);

private:
  struct Bucket {
    double rate = 0, burst = 0;
    double seen = 0, seenAt = 0; // the shared level as last answered, and when (a new bucket: full, now)
    double inFlight = 0;         // taken here and sent with the sync under way
    double pending = 0;          // taken here since the last sync began
    double expected = 0;         // the level the sync under way answers if no other process took
    int aloneAnswers = 0;        // answers in a row that showed no other process's take
    double lastSent = 0;         // what this process took in the sync that brought the last answer
    bool answerWanted = false;   // a sync asks for the level though nothing was taken
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };
  Shard& ShardOf(const std::string& key);
  // The counts failed: one line until they answer again; meanwhile each process limits on its own.
  void Failed(const std::string& why);
  void Forget();

  std::unique_ptr<LimitCounts> counts_;
  double syncSeconds_;
  std::size_t trackedPerShard_;
  LogLine log_;
  std::atomic<std::int64_t> processes_{1};
  std::atomic<bool> failing_{false};
  std::array<Shard, 16> shards_;
  std::mutex syncMutex_;
  double lastForget_ = 0;
  double lastFailure_ = 0; // when a sync last failed or the failing counts were last looked at (seconds)
  std::jthread syncer_;    // last: stopped before what it uses goes
};

} // namespace pondle::server
