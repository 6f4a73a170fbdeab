#pragma once
#include "ApiMessages.h"
#include "ConfigDocuments.h"
#include "Metrics.h"
#include "NewPlayerLimiter.h"
#include "RateLimiter.h"
#include "RunVerifier.h"
#include "Settings.h"
#include "Storage.h"
#include "VerifyPool.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace pondle::server {

// The server's whole contract as one call: a request in, a response out, no sockets. Each handler
// parses, checks, makes one storage operation and answers; errors are {"error": "..."} naming the
// member or the limit, never an internal detail. Safe to call from many threads at once.
//
//   POST /v1/players                 sign in by device key: a new player (201) or a known one (200), a new token
//   GET  /v1/saves/{name}            a saved game of the bearer's player
//   PUT  /v1/saves/{name}            stores it; the most recent write wins, the reply says what it replaced
//   POST /v1/runs                    a replay: played by the server, ranked by what it computed
//   GET  /v1/leaderboards/{board}    "score" or "level": each player's best, all time or today (UTC)
//   GET  /v1/config/{key}.json       the five configuration documents
//   GET  /v1/health                  200 when the storage answers within health_timeout_ms, else 503
//   GET  /metrics                    the counters in Prometheus' text format
class Api {
public:
  using Clock = std::function<std::int64_t()>; // milliseconds since 1970, UTC
  using LogLine = std::function<void(const std::string&)>;

  Api(Storage& storage, RunVerifier& verifier, VerifyPool& pool, const ConfigDocuments& documents,
      const Settings& settings, std::vector<std::string> origins, Clock clock, LogLine log);

  // Records the served document set, so replays made against it are accepted. Call once at start.
  void RememberServedDocuments();
  // Answers one request.
  Response Handle(const Request& request);

  static std::int64_t SystemMillis();
  // The counters GET /metrics shows; the transport adds its requests and connections.
  Metrics& Counters() { return metrics_; }

private:
  struct Caller {
    bool hasToken = false;
    std::string tokenHash;
  };

  Response Route(const Request& request, const Caller& caller);
  Response SignIn(const Request& request);
  Response LoadSave(std::int64_t player, const std::string& name);
  Response StoreSave(const Request& request, std::int64_t player, const std::string& name);
  Response PostRun(const Request& request, std::int64_t player);
  Response ReadBoard(const Request& request, const std::string& board, const Caller& caller);
  Response Config(const std::string& key);
  Response Health();
  void KeepReplay(const std::string& text, const RunRecord& record);
  // The bearer's player, or none (then `failure` holds the 401).
  std::optional<std::int64_t> Authenticate(const Caller& caller, Response& failure);
  bool AllowedOrigin(const std::string& origin) const;

  Storage& storage_;
  RunVerifier& verifier_;
  VerifyPool& pool_;
  const ConfigDocuments& documents_;
  Settings settings_;
  std::vector<std::string> origins_;
  Clock clock_;
  LogLine log_;
  RateLimiter perAddress_;
  RateLimiter perToken_;
  RateLimiter signInsPerAddress_;
  NewPlayerLimiter newPlayers_;
  Metrics metrics_;
  std::atomic<std::int64_t> replaysPruned_{0}; // when this process last dropped expired replays
  std::mutex healthMutex_;
  std::shared_future<std::string> healthCheck_; // the storage check under way: its failure, empty when fine
};

} // namespace pondle::server
