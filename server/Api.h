#pragma once
#include "AccountRules.h"
#include "ApiMessages.h"
#include "ConfigDocuments.h"
#include "Metrics.h"
#include "NewPlayerLimiter.h"
#include "RateLimiter.h"
#include "RunVerifier.h"
#include "Settings.h"
#include "SharedLimits.h"
#include "Storage.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace pondle::server {

// The server's whole contract as one call: a request in, a response out, no sockets. Each handler
// parses, checks, makes one storage operation and answers; errors are {"error": "..."} naming the
// member or the limit, never an internal detail. Safe to call from many threads at once.
//
//   POST /v1/players                 sign in by device key: a new player (201) or a known one (200), a new token
//   GET  /v1/saves/{name}            a saved game of the bearer's player
//   PUT  /v1/saves/{name}            stores it; the most recent write wins, the reply says what it replaced
//   PUT  /v1/players/me              the bearer's chosen name
//   POST /v1/players/me/signout      the bearer's token stops working
//   POST /v1/players/me/transfer     a one-time code that signs another device in as the bearer's player
//   POST /v1/players/claim           a device signs in with such a code
//   POST /v1/games                   a server-issued game (a ticket): its seed and documents
//   GET  /v1/daily                   the day's daily game
//   POST /v1/runs                    a replay: queued (202) to be played by the server, ranked by what it computed
//   GET  /v1/runs/{id}               how a queued replay stands: 202 while it waits, then its answer
//   GET  /v1/leaderboards/{board}    "score" or "level": each player's best, all time or today (UTC);
//                                    "daily": the daily game of a day
//   GET  /v1/config/{key}.json       the five configuration documents
//   GET  /v1/health                  200 when the storage commits a write within health_timeout_ms, else 503
//   GET  /metrics                    the counters in Prometheus' text format
class Api {
public:
  using Clock = std::function<std::int64_t()>; // milliseconds since 1970, UTC
  using LogLine = std::function<void(const std::string&)>;

  Api(Storage& storage, RunVerifier& verifier, const ConfigDocuments& documents, const Settings& settings,
      std::vector<std::string> origins, Clock clock, LogLine log);

  // Records the served document set, so replays made against it are accepted. Call once at start.
  void RememberServedDocuments();
  // Gives names chosen before names had lookalike keys their keys, so a lookalike of one is taken. Call at start.
  void FillLookalikeKeys();
  // Words no chosen name may contain (none until set).
  void SetNamesBlocklist(account::Blocklist blocklist) { blocklist_ = std::move(blocklist); }
  // Answers one request.
  Response Handle(const Request& request);
  // Whether answering the request waits for a storage commit: a write, or the health check (which commits a
  // row). A transport had better not answer such a request on a thread that also serves sockets.
  static bool WaitsForCommit(const Request& request);
  // Answers a run upload from its head alone when its headers name a text or game already known (a
  // retry, a copy): the transport then never reads its body. None: the body is to be read and the request
  // Handled; the limits are charged once (`request` notes it).
  std::optional<Response> HandleHead(Request& request);
  // Called after an upload is queued (to wake a verification worker).
  void OnQueued(std::function<void()> queued) { queued_ = std::move(queued); }
  // A verification worker's step: takes the next queued upload of priority `mostPriority` or lower, plays it
  // and answers it; false when none waits. Safe from many threads and processes at once.
  bool VerifyNext(std::int64_t mostPriority);
  // Notes in the storage that this process serves and learns how many do. The limits that hold for the whole
  // service (the per-address and per-token rates, sign-ins, new players per address, code attempts) are
  // this process's own while it serves alone; with N API servers on one database they are counted together
  // in the database (or in Redis, with a rank index there), and should the shared counts fail, each server
  // allows 1/N of them on its own. Called every few seconds.
  void ShareLimits();
  // Tells the shared counts what this process took from the limits since the last call and learns what the
  // others took; SyncLimitsEvery calls it on a thread of its own every `limit_sync_ms`.
  void SyncLimits();
  void SyncLimitsEvery(std::chrono::milliseconds interval);
  // How the upload of that id stands, as its sender would be told (for tests and tools).
  Response AnswerOfUpload(const std::string& id);

  static std::int64_t SystemMillis();
  // The counters GET /metrics shows; the transport adds its requests and connections.
  Metrics& Counters() { return metrics_; }

private:
  struct Caller {
    bool hasToken = false;
    std::string tokenHash;
  };

  static Caller CallerOf(const Request& request);
  // The 429 of a request over its address's or token's rate, or none.
  std::optional<Response> TakeLimits(const Request& request, const Caller& caller);
  // Runs `answer` with the request's storage connection held, its storage failures answered 503.
  template <class Answer> Response Guarded(const Request& request, Answer&& answer);
  // The headers every answer carries, and what the log learns of it.
  Response Finish(const Request& request, Response response);
  Response Route(const Request& request, const Caller& caller);
  // The answer an upload known by its text or its game has (its sender's answer again, a 403 or 409);
  // none when neither is known.
  std::optional<Response> KnownUpload(const std::string& hash, const std::string& gameKey, std::int64_t player);
  // The 429 of a sender whose replays were refused lately, or none.
  std::optional<Response> SenderHeldBack(std::int64_t player, std::int64_t now);
  Response SignIn(const Request& request);
  Response LoadSave(std::int64_t player, const std::string& name);
  Response StoreSave(const Request& request, std::int64_t player, const std::string& name);
  Response PostRun(const Request& request, std::int64_t player);
  Response ReadBoard(const Request& request, const std::string& board, const Caller& caller);
  Response Rename(const Request& request, std::int64_t player);
  // A chosen name that passes every rule, or none with the 400 in `refused`.
  std::optional<account::CheckedName> CheckedChosenName(const std::string& text, Response& refused) const;
  Response NewTransferCode(std::int64_t player);
  Response Claim(const Request& request);
  Response IssueGame(const Request& request, std::int64_t player);
  Response Daily();
  // The day's game, fixed at the first ask of the day.
  DailyGame TodaysGame(const std::string& day);
  // When the game's life began (the first player's creation), or now while there is no player.
  std::int64_t FirstDay();
  // The milliseconds when a day's daily board stops taking runs.
  std::int64_t DailyCloses(const std::string& day) const;
  // A refused replay: remembered by its digest and counted against the player.
  Response Refuse(const char* reason, int status, const std::string& message, const std::string& hash,
                  std::int64_t player);
  // A game already accepted from `owner`, sent again by `player`: 409 for its own sender, 403 for another.
  Response Repeated(std::int64_t owner, std::int64_t player);
  // A run not taken, counted by reason.
  Response Count(const char* reason, Response refusal);
  // `extends`: the replay key of the earlier run of the ticket that this one plays on, or empty.
  // The checks of its documents, start and ticket a run passes before it is queued, and again before it is
  // played (as of its arrival, `now`): false with the answer in
  // `refusal`; the run's ticket, and the run it extends (a revived game), when it has them.
  bool Admissible(const ReadRun& run, const std::string& hash, std::int64_t player, std::int64_t now, Response& refusal,
                  std::optional<Ticket>& ticket, std::string& extends);
  // Why a run of that ticket (none: without one) arriving at `at` ranks nowhere; empty when it ranks.
  std::string WhyUnranked(const std::optional<Ticket>& ticket, const ReadRun& run, std::int64_t at) const;
  // The same text as `upload` sent again by `player`.
  Response SentBefore(const Upload& upload, std::int64_t player);
  // How an upload stands: 202 while it waits, then its answer (an accepted run's ranks as the boards have them).
  Response UploadAnswer(const Upload& upload);
  Response RunResult(const std::string& id, std::int64_t player);
  // Plays a taken upload and records its run; the answer (200: recorded with the run).
  Response Verify(const Upload& upload);
  // Whether `run` plays on the game that used `ticket` (kept with its replay), as a revived game does.
  bool ExtendsRunOf(const Ticket& ticket, const ReadRun& run);
  Response Config(const std::string& key);
  Response Health();
  void KeepReplay(const std::string& compressed, const RunRecord& record);
  // 0 when the key's bucket holds a request (taking it), else the seconds to wait: from the shared counts
  // while they are shared, else from this process's own `local` limiter.
  double TakeLimit(RateLimiter& local, const std::string& key, double rate, double burst, double now);
  // The bearer's player, or none (then `failure` holds the 401).
  std::optional<std::int64_t> Authenticate(const Caller& caller, Response& failure);
  bool AllowedOrigin(const std::string& origin) const;

  Storage& storage_;
  RunVerifier& verifier_;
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
  std::condition_variable_any healthWake_;
  std::shared_future<std::string> healthCheck_;          // the storage check under way: its failure, empty when fine
  std::optional<std::promise<std::string>> healthAsked_; // a check asked for that the checker has not begun
  // When a request that writes last failed on the storage, and last was served: health is 503 for a minute
  // after the latest such request failed.
  std::atomic<std::int64_t> lastWriteFailed_{0}, lastWriteServed_{0};
  std::atomic<std::int64_t> firstDay_{0}; // FirstDay once known
  RateLimiter claimsPerAddress_;
  account::Blocklist blocklist_;
  std::string servedDocuments_; // the hash of the documents served now
  std::function<void()> queued_;
  std::string process_; // this process's id among the API servers on the database
  SharedLimits shared_;
  // Runs the storage checks health asks for, one at a time. Last: stopped before what it uses goes.
  std::jthread healthChecker_;
};

} // namespace pondle::server
