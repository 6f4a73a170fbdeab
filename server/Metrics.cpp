/*
 * Counts what the server does and writes the counts as Prometheus text. Plain totals and histogram
 * buckets are relaxed atomics, while the maps keyed by label values are changed under `mutex_`.
 * Render takes the same mutex, walks the maps, loads the atomics, calls the two installed
 * callbacks and adds the process-wide PoolMetrics. A histogram puts each observation in one bucket
 * and adds the buckets up only when rendered. RoutePattern reduces a request path to a route name
 * fit for a label.
 */
#include "Metrics.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pondle::server {

namespace {

// Nine significant digits keep a bound such as 0.1 from printing as 0.10000000000000001, so the
// `le` labels stay short and the same from scrape to scrape.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// Goes out once per metric name, ahead of its samples, even when several label sets follow.
void Header(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// The value is written unescaped, so it must hold no quote, backslash or newline.
std::string Label(const char* name, const std::string& value) { return std::string(name) + "=\"" + value + "\""; }

} // namespace

void Histogram::Observe(double seconds) {
  // Bounds are inclusive: 0.005 s stops at index 3, 0.006 s at index 4. Anything above 10 s runs
  // off the end to index 14, the extra bucket.
  std::size_t i = 0;
  while (i < Bounds.size() && seconds > Bounds[i]) ++i;
  buckets_[i].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds so that an integer add is enough: 0.0123456 s adds
  // 12346. A negative time adds 0, since converted to unsigned it would become a huge number.
  sumMicros_.fetch_add(std::uint64_t(std::llround(std::max(0.0, seconds) * 1e6)), std::memory_order_relaxed);
}

void Histogram::Render(std::string& out, const std::string& name, const std::string& labels) const {
  // Bucket lines need a brace even without labels, because `le` follows; the sum and count lines
  // get braces only when there are labels.
  std::string prefix = labels.empty() ? "{" : "{" + labels + ",";
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < Bounds.size(); ++i) {
    // Each Prometheus bucket includes those below it, so stored counts of 2, 0, 3 are written as
    // 2, 2, 5.
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    out += name + "_bucket" + prefix + "le=\"" + Number(Bounds[i]) + "\"} " + std::to_string(cumulative) + "\n";
  }
  cumulative += buckets_[Bounds.size()].load(std::memory_order_relaxed);
  out += name + "_bucket" + prefix + "le=\"+Inf\"} " + std::to_string(cumulative) + "\n";
  std::string plain = labels.empty() ? "" : "{" + labels + "}";
  out += name + "_sum" + plain + " " + Number(double(sumMicros_.load(std::memory_order_relaxed)) / 1e6) + "\n";
  // The count comes from the buckets just read, not from `count_`: an Observe running meanwhile
  // could otherwise make it differ from the +Inf bucket. The sum is read apart and may be an
  // observation ahead or behind.
  out += name + "_count" + plain + " " + std::to_string(cumulative) + "\n";
}

PoolMetrics& PoolMetrics::Process() {
  // Built on the first call, which C++ makes safe when threads race for it.
  static PoolMetrics metrics;
  return metrics;
}

void Metrics::Request(const std::string& method, const std::string& route, int status, double seconds) {
  // The method comes from the request, so one outside this list counts as "other" and cannot add a
  // series. The match is case-sensitive: "get" is "other" too.
  static const char* const known[] = {"GET", "PUT", "POST", "OPTIONS", "DELETE", "PATCH", "HEAD"};
  std::string label = "other";
  for (const char* k : known)
    if (method == k) label = k;
  std::lock_guard lock(mutex_);
  // Both maps change under one lock, so a render never shows a request without its latency. A
  // missing entry starts at zero.
  ++requests_[{label, route, status}];
  latency_[route].Observe(seconds);
}

// Relaxed order is enough here: each counter stands alone and no other data is published through
// it.
void Metrics::RunAccepted() { accepted_.fetch_add(1, std::memory_order_relaxed); }
void Metrics::RunQueued() { queued_.fetch_add(1, std::memory_order_relaxed); }
void Metrics::LeaseExpired() { leasesExpired_.fetch_add(1, std::memory_order_relaxed); }

void Metrics::RunRefused(const std::string& reason) {
  std::lock_guard lock(mutex_);
  // A reason gets its line in the output only after its first refusal; until then the series is
  // absent, not 0.
  ++refused_[reason];
}

void Metrics::Verified(double waitedSeconds, double playedSeconds) {
  // No lock is taken, so a render in between may show the wait without the play.
  verifyWait_.Observe(waitedSeconds);
  verifyPlay_.Observe(playedSeconds);
}

void Metrics::RateLimited(const std::string& scope) {
  std::lock_guard lock(mutex_);
  ++rateLimited_[scope];
}

void Metrics::QuotaRefused(const std::string& quota) {
  std::lock_guard lock(mutex_);
  ++quotaRefused_[quota];
}

void Metrics::StorageError() { storageErrors_.fetch_add(1, std::memory_order_relaxed); }

// Takes the current number rather than a change; the last call wins.
void Metrics::Connection(std::int64_t open) { connections_.store(open, std::memory_order_relaxed); }

// Render calls `depth` while holding `mutex_`, so it must not call a method here that locks, or it
// would deadlock. Whatever it refers to must live as long as Render can run.
void Metrics::QueueDepth(std::function<std::size_t()> depth) {
  std::lock_guard lock(mutex_);
  depth_ = std::move(depth);
}

// Bound by the same rules as the QueueDepth callback.
void Metrics::LimitsShared(std::function<std::int64_t()> servers) {
  std::lock_guard lock(mutex_);
  limitsShared_ = std::move(servers);
}

std::string Metrics::Render() const {
  std::string out;
  // Held to the end, so the methods that lock wait for the whole render, callbacks included; the
  // atomics go on changing.
  std::lock_guard lock(mutex_);
  Header(out, "pondle_http_requests_total", "counter", "Requests answered, by method, route pattern and status.");
  // The map is sorted by method, route and status, so the lines keep their order between scrapes.
  for (const auto& [key, count] : requests_) {
    const auto& [method, route, status] = key;
    out += "pondle_http_requests_total{" + Label("method", method) + "," + Label("route", route) + "," +
           Label("status", std::to_string(status)) + "} " + std::to_string(count) + "\n";
  }
  Header(out, "pondle_http_request_duration_seconds", "histogram",
         "Time from a request read whole to its answer, by route pattern.");
  for (const auto& [route, histogram] : latency_)
    histogram.Render(out, "pondle_http_request_duration_seconds", Label("route", route));
  Header(out, "pondle_http_open_connections", "gauge", "Client connections open now.");
  out += "pondle_http_open_connections " + std::to_string(connections_.load()) + "\n";
  Header(out, "pondle_rate_limited_total", "counter", "Requests refused with 429, by bucket (address, token, signin).");
  for (const auto& [scope, count] : rateLimited_)
    out += "pondle_rate_limited_total{" + Label("scope", scope) + "} " + std::to_string(count) + "\n";
  Header(out, "pondle_limits_shared_servers", "gauge",
         "API servers counting the per-address and per-token limits together; 0 while this one counts alone.");
  // With no callback installed the gauge reads 0.
  out += "pondle_limits_shared_servers " + std::to_string(limitsShared_ ? limitsShared_() : 0) + "\n";
  Header(out, "pondle_quota_refused_total", "counter", "Writes refused by a per-player or per-address quota.");
  for (const auto& [quota, count] : quotaRefused_)
    out += "pondle_quota_refused_total{" + Label("quota", quota) + "} " + std::to_string(count) + "\n";
  Header(out, "pondle_runs_queued_total", "counter", "Run uploads queued for verification (answered 202).");
  out += "pondle_runs_queued_total " + std::to_string(queued_.load()) + "\n";
  Header(out, "pondle_runs_accepted_total", "counter", "Run uploads verified and recorded.");
  out += "pondle_runs_accepted_total " + std::to_string(accepted_.load()) + "\n";
  Header(out, "pondle_runs_refused_total", "counter", "Run uploads refused, by reason.");
  for (const auto& [reason, count] : refused_)
    out += "pondle_runs_refused_total{" + Label("reason", reason) + "} " + std::to_string(count) + "\n";
  Header(out, "pondle_verify_queue_depth", "gauge",
         "Uploads waiting for a verification worker now, in the queue all server processes share.");
  out += "pondle_verify_queue_depth " + std::to_string(depth_ ? depth_() : 0) + "\n";
  Header(out, "pondle_verify_wait_seconds", "histogram",
         "Time an upload waited in the queue until a worker of this process took it.");
  verifyWait_.Render(out, "pondle_verify_wait_seconds", "");
  Header(out, "pondle_verify_lease_expired_total", "counter",
         "Uploads taken again because the worker that held one did not answer within its lease.");
  out += "pondle_verify_lease_expired_total " + std::to_string(leasesExpired_.load()) + "\n";
  Header(out, "pondle_verify_play_seconds", "histogram", "Time a worker took to play a replay.");
  verifyPlay_.Render(out, "pondle_verify_play_seconds", "");
  // These figures belong to the process, not to this object, and are atomics that `mutex_` does
  // not cover.
  PoolMetrics& pool = PoolMetrics::Process();
  Header(out, "pondle_storage_pool_wait_seconds", "histogram", "Time a request waited for a storage connection.");
  pool.wait.Render(out, "pondle_storage_pool_wait_seconds", "");
  Header(out, "pondle_storage_pool_timeouts_total", "counter",
         "Requests that found no storage connection within pool_wait_ms (answered 503).");
  out += "pondle_storage_pool_timeouts_total " + std::to_string(pool.timeouts.load()) + "\n";
  Header(out, "pondle_storage_connections_broken_total", "counter",
         "Storage connections dropped after an error and reopened later.");
  out += "pondle_storage_connections_broken_total " + std::to_string(pool.broken.load()) + "\n";
  Header(out, "pondle_storage_writes_committed_total", "counter",
         "SQLite writes committed; several share one transaction when they queue for their turn.");
  out += "pondle_storage_writes_committed_total " + std::to_string(pool.writesCommitted.load()) + "\n";
  Header(out, "pondle_storage_write_commits_total", "counter", "SQLite write transactions committed (one fsync each).");
  out += "pondle_storage_write_commits_total " + std::to_string(pool.commits.load()) + "\n";
  Header(out, "pondle_storage_checkpoint_seconds", "histogram",
         "SQLite checkpoints (the write-ahead log copied into the database file): by=\"thread\" on a thread of their "
         "own, by=\"writer\" the rest copied by the writer when the log reached twice sqlite_checkpoint_pages.");
  // Two histograms share one name and one header; the `by` label keeps their lines apart.
  pool.checkpoints.Render(out, "pondle_storage_checkpoint_seconds", Label("by", "thread"));
  pool.writerCheckpoints.Render(out, "pondle_storage_checkpoint_seconds", Label("by", "writer"));
  Header(out, "pondle_storage_errors_total", "counter", "Requests answered 503 because the storage failed.");
  out += "pondle_storage_errors_total " + std::to_string(storageErrors_.load()) + "\n";
  return out;
}

std::string RoutePattern(const std::string& path) {
  // The second segment names the resource; a name made of letters and dashes is a route of ours or
  // a 404 (then the caller passes "unmatched"), never free text.
  std::vector<std::string> parts;
  std::size_t start = 1;
  if (path.empty() || path[0] != '/') return "unmatched";
  for (;;) {
    std::size_t slash = path.find('/', start);
    // At the last segment `slash` is npos, and substr cuts the oversized length at the end of the
    // path.
    parts.push_back(path.substr(start, slash - start));
    // A fifth segment already decides for "unmatched", so a long path is not split further.
    if (slash == std::string::npos || parts.size() > 4) break;
    start = slash + 1;
  }
  if (parts.size() == 1 && parts[0] == "metrics") return "/metrics";
  // A trailing slash leaves an empty last segment, which counts: "/v1/saves/" has three parts and
  // becomes "/v1/saves/{name}".
  if (parts.size() < 2 || parts.size() > 4 || parts[0] != "v1" || parts[1].empty() || parts[1].size() > 24)
    return "unmatched";
  for (char c : parts[1])
    if (!(c >= 'a' && c <= 'z') && c != '-') return "unmatched";
  std::string route = "/v1/" + parts[1];
  static const std::map<std::string, std::string> named = {
      {"saves", "{name}"}, {"leaderboards", "{board}"}, {"config", "{key}.json"}};
  // The player's own routes are words of ours, not ids: /v1/players/me and /v1/players/claim are
  // routes of their own, and must not add up under one label.
  static const std::map<std::string, std::vector<std::string>> literal = {{"players", {"me", "claim", "transfer"}}};
  // Literal words are kept at any position, while the named placeholder serves only the third
  // segment. So "/v1/saves/a/b" gives "/v1/saves/{name}/{id}", and "/v1/players/17/claim" gives
  // "/v1/players/{id}/claim".
  for (std::size_t i = 2; i < parts.size(); ++i) {
    auto found = named.find(parts[1]);
    auto words = literal.find(parts[1]);
    if (words != literal.end() &&
        std::find(words->second.begin(), words->second.end(), parts[i]) != words->second.end())
      route += "/" + parts[i];
    else
      route += "/" + (i == 2 && found != named.end() ? found->second : std::string("{id}"));
  }
  return route;
}

} // namespace pondle::server
