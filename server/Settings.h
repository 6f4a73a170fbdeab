#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::server {

// Every limit of the server, with its default, in one place. Each one can be changed at start with
// `--set name=value`; docs/operating.md lists them all. Sizes are bytes, rates are requests per second.
struct Settings {
  // request bodies
  std::int64_t body_limit = 128 * 1024;        // any request but a run upload
  std::int64_t replay_body_limit = 2 << 20;    // a run upload (one replay; a whole game of 20,000 ticks is about 48 KB)
  std::int64_t save_bytes_limit = 64 * 1024;   // decoded bytes of one saved game
  std::int64_t played_minutes_limit = 1 << 30; // a saved game's played time
  // runs
  std::int64_t tick_cap = 3 * 60 * 60 * 60; // three hours at 60 ticks a second; longer replays are refused unplayed
  std::int64_t verify_workers = 4;          // threads of this process that play queued replays (0: other processes do)
  std::int64_t verify_queue = 10000;        // uploads waiting for a worker (all processes); more get 503
  std::int64_t verify_budget_seconds = 6;   // verification a player's uploads may claim in a minute, CPU seconds
  std::int64_t verify_tick_micros = 4;      // what a tick is reckoned to cost, for that budget (microseconds)
  std::int64_t verify_fresh_seconds = 1800; // a run sent this soon after its ticket was issued is verified first
  std::int64_t verify_lease_seconds = 60;   // a worker that has not answered an upload by then is taken for dead
  std::int64_t verify_attempts = 3;         // an upload whose workers died this often is answered unplayed
  std::int64_t verify_poll_ms = 250;        // an idle worker looks for uploads of other processes this often
  std::int64_t upload_answer_days = 7;      // an upload's answer is kept for its sender this long
  // leaderboards
  std::int64_t board_limit_default = 10; // entries when no limit is asked
  std::int64_t board_limit_max = 100;    // the most entries one page holds
  // players
  std::int64_t tokens_per_player = 8; // newest sign-ins kept valid; older tokens of the player are revoked
  std::int64_t token_idle_days = 90;  // a token unused this long stops working (401); each use moves it on
  // operations
  std::int64_t health_timeout_ms = 1000;   // GET /v1/health answers 503 when the storage takes longer
  std::int64_t replay_retention_days = 30; // replays of runs that hold no best are dropped after this
  std::int64_t log_gather_ms = 10;         // request log lines are written together at most this late (0: each at once)
  // quotas
  std::int64_t saves_per_player = 32;                 // saved games one player keeps
  std::int64_t save_total_bytes_per_player = 1 << 20; // decoded bytes of all the saved games of one player
  std::int64_t new_players_per_address_hour = 100;    // players created from one address in an hour
  // abuse: token buckets refilled at the rate, holding up to the burst
  double rate_per_address = 50; // requests a second from one address
  double burst_per_address = 200;
  double rate_per_token = 20; // requests a second with one token
  double burst_per_token = 60;
  double rate_signin_per_address = 2; // sign-ins a second from one address (each creates a token)
  double burst_signin_per_address = 20;
  std::int64_t rate_tracked_keys = 100000; // buckets kept in memory; idle full buckets are dropped beyond it
  // With several API servers on one database, each tells the others what it took from the shared limits this
  // often (and a client that reached more than one of them waits for that to ask for more than its share).
  std::int64_t limit_sync_ms = 20;
  // server-issued games and the daily game
  std::int64_t ticket_days = 2;           // a ticket's run ranks when sent within this many days of issue
  std::int64_t ticket_slack_seconds = 60; // ticks beyond the wall time since issue a run may have, seconds
  // Unused tickets a player holds; older ones are voided. The game keeps 3 on the device, and as many more
  // may be played offline and not sent yet.
  std::int64_t tickets_unused_kept = 6;
  std::int64_t tickets_unused_per_day = 10; // unused tickets taken in a day past which new tickets do not rank
  std::int64_t gift_seconds = 14400; // a gift is granted with a ticket at most this often to a player (the game's 4 h)
  std::int64_t daily_close_hours = 24;  // a daily game's board takes runs this long after its day ends
  std::int64_t untimed_runs_ranked = 0; // 1: a run without a ticket ranks too (clients before tickets)
  // refused replays: a player's refusals in the window slow the next upload, then stop it
  std::int64_t refusal_window_seconds = 600;
  std::int64_t refusals_slowed = 3;  // from this many refusals on, each waits refusals² seconds
  std::int64_t refusals_stopped = 8; // this many refusals stop the player's uploads for the window
  // moving an account to another device
  std::int64_t transfer_code_hours = 24;
  // Code attempts a second from one address (IPv6: one /64). No limit is shared by all addresses, so no crowd
  // can spend it for a player claiming their own code; the 80 bits of a code keep guessing hopeless instead:
  // 10,000 addresses guessing for a year against 10,000 live codes hit one with a chance below 1 in 10^9.
  double rate_claim_per_address = 0.05;
  double burst_claim_per_address = 10;
  // transport and storage
  std::int64_t http_threads = 256;           // requests handled at once beyond the reads the I/O threads answer
  std::int64_t io_threads = 4;               // threads reading and writing sockets; all but a quarter may answer reads
  std::int64_t keep_alive_seconds = 2;       // an idle connection is closed after this
  std::int64_t request_seconds = 15;         // a request's headers and body arrive within this, from its first byte
  std::int64_t io_timeout_seconds = 5;       // a client that has not taken its answer within this is dropped
  std::int64_t connections_per_address = 64; // open at once from one address (IPv6: one /64); trusted proxies exempt
  std::int64_t max_connections = 10000;      // open at once in all
  std::int64_t listen_backlog = 4096;        // connections the kernel holds before they are accepted
  std::int64_t drain_seconds = 10;           // on SIGTERM, requests under way get this long to finish
  std::int64_t pool_size = 32;               // storage connections of one server process (PostgreSQL allows 100 in all)
  std::int64_t pool_wait_ms = 2000;          // a request waits this long for a storage connection, then 503
  std::int64_t pg_connect_timeout_ms = 2000; // PostgreSQL: a new session that takes longer fails (503)
  std::int64_t pg_statement_timeout_ms = 2000; // PostgreSQL: a statement that takes longer fails (503)
  std::int64_t sqlite_busy_ms = 5000;          // SQLite waits this long for another writer
  std::int64_t sqlite_synchronous_full = 1;    // 1: every commit reaches the disk before the reply; 0: WAL's NORMAL
  std::int64_t sqlite_checkpoint_pages = 1000; // SQLite: log pages a thread of its own copies into the database file
  // the rank index (--ranks redis://HOST:PORT)
  std::int64_t rank_timeout_ms = 500;            // Redis connects and answers within this, or the record answers
  std::int64_t rank_day_seconds = 3 * 24 * 3600; // a day's board leaves the index this long after its last write

  struct Entry {
    const char* name;
    const char* meaning;
  };
  // Names and one-line meanings, in the order above, for `--help` (docs/operating.md lists them too).
  static const std::vector<Entry>& Describe();
  // Sets one setting from "name=value"; false with `error` filled when the name or value is wrong.
  bool Set(const std::string& assignment, std::string& error);
  // The current value of a named setting as text.
  std::string Get(const std::string& name) const;
  // Checks the settings against each other (the verification slots must leave HTTP threads for reads).
  bool Check(std::string& error) const;
};

} // namespace pondle::server
