#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace pondle::server {

// A latency histogram with fixed bounds in seconds, counted without a lock.
class Histogram {
public:
  static constexpr std::array<double, 14> Bounds = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,    0.25,  0.5,    1,     2.5,  5,     10};
  void Observe(double seconds);
  // Prometheus lines: NAME_bucket{LABELS,le="…"}, NAME_sum, NAME_count. `labels` is `a="x"` or empty.
  void Render(std::string& out, const std::string& name, const std::string& labels) const;
  std::uint64_t Count() const { return count_.load(std::memory_order_relaxed); }

private:
  std::array<std::atomic<std::uint64_t>, Bounds.size() + 1> buckets_{};
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> sumMicros_{0};
};

// What the storage connection pools of this process saw; several pools (one per engine instance) add up.
struct PoolMetrics {
  Histogram wait;                         // time a request waited for a connection (0 when one was free)
  std::atomic<std::uint64_t> timeouts{0}; // waits that gave up after pool_wait_ms
  std::atomic<std::uint64_t> broken{0};   // connections dropped after an error
  // SQLite's group commit: writes acknowledged, and the transactions (each one fsync) that carried them
  std::atomic<std::uint64_t> writesCommitted{0};
  std::atomic<std::uint64_t> commits{0};
  // SQLite's checkpoints (the log copied into the database file): by the thread kept for them, and the
  // rest of the log copied by the writer when that thread fell behind
  Histogram checkpoints;
  Histogram writerCheckpoints;
  static PoolMetrics& Process();
};

// The server's counters, rendered in Prometheus' text format for GET /metrics. Every call is safe from
// many threads at once. Label values are the server's own words (route patterns, reasons), never what a
// client sent, so the number of series stays bounded.
class Metrics {
public:
  void Request(const std::string& method, const std::string& route, int status, double seconds);
  void RunAccepted();
  void RunQueued();
  void LeaseExpired(); // an upload taken again: the worker that held it did not answer within its lease
  void RunRefused(const std::string& reason);
  void Verified(double waitedSeconds, double playedSeconds);
  void RateLimited(const std::string& scope);
  void StorageError();
  void Connection(std::int64_t open);
  void QuotaRefused(const std::string& quota);
  // Read when rendering: uploads waiting for a verification worker (of any process).
  void QueueDepth(std::function<std::size_t()> depth);
  // Read when rendering: the API servers counting the service's limits together (0: this one counts alone).
  void LimitsShared(std::function<std::int64_t()> servers);

  std::string Render() const;

private:
  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t> requests_; // method, route, status
  std::map<std::string, Histogram> latency_;                                    // by route
  std::map<std::string, std::uint64_t> refused_, rateLimited_, quotaRefused_;
  std::atomic<std::uint64_t> accepted_{0}, storageErrors_{0}, queued_{0}, leasesExpired_{0};
  std::atomic<std::int64_t> connections_{0};
  Histogram verifyWait_, verifyPlay_;
  std::function<std::size_t()> depth_;
  std::function<std::int64_t()> limitsShared_;
};

// The route a path belongs to, as metrics and logs name it: "/v1/saves/{name}"; "unmatched" for anything
// the server has no route for, so a client's paths never become labels.
std::string RoutePattern(const std::string& path);

} // namespace pondle::server
