/*
 * Gives the fields of Settings names, so that text can read and change them. One table ties each
 * name to its help text, a pointer to the field and a least value; Describe, Set and Get all work
 * from it, so a field without a row cannot be reached by name. Set parses and bounds a single
 * value, while Check compares settings with each other and so belongs after the last Set. The
 * tables are built once and never changed, but the Settings object itself has no lock.
 */
#include "Settings.h"
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <variant>

namespace pondle::server {

namespace {

using Member = std::variant<std::int64_t Settings::*, double Settings::*>;

// The member pointer names a field without naming an object, so one table serves every Settings
// instance. Which alternative the variant holds follows from the field's declared type, and that
// decides whether Set demands a whole number.
struct Row {
  Settings::Entry entry;
  Member member;
  double least; // the smallest sound value
};

// Built on the first call and kept for the life of the process, so pointers into it stay valid.
// The order of the rows is the order of the help listing. A least of 0 makes zero a legal value,
// while a least such as 0.001 keeps a rate above zero.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {{"body_limit", "largest request body, bytes (all but run uploads)"}, &Settings::body_limit, 1024},
      {{"replay_body_limit", "largest run upload, bytes"}, &Settings::replay_body_limit, 1024},
      {{"save_bytes_limit", "largest saved game, decoded bytes"}, &Settings::save_bytes_limit, 1},
      {{"played_minutes_limit", "largest played time of a saved game, minutes"}, &Settings::played_minutes_limit, 0},
      {{"tick_cap", "longest replay played, ticks (60 a second)"}, &Settings::tick_cap, 1},
      {{"verify_workers", "threads of this process that play queued replays"}, &Settings::verify_workers, 0},
      {{"verify_queue", "uploads waiting for a worker before uploads get 503"}, &Settings::verify_queue, 0},
      {{"verify_budget_seconds", "verification a player may claim a minute, CPU s"},
       &Settings::verify_budget_seconds,
       0},
      {{"verify_tick_micros", "reckoned verification cost of a tick, microseconds"}, &Settings::verify_tick_micros, 0},
      {{"verify_fresh_seconds", "runs sent this soon after their ticket are verified first, s"},
       &Settings::verify_fresh_seconds,
       0},
      {{"verify_lease_seconds", "an upload not answered by its worker within is taken again, s"},
       &Settings::verify_lease_seconds,
       1},
      {{"verify_attempts", "takes of an upload before it is answered unplayed"}, &Settings::verify_attempts, 1},
      {{"verify_poll_ms", "an idle worker looks for other processes' uploads this often, ms"},
       &Settings::verify_poll_ms,
       10},
      {{"upload_answer_days", "days an upload's answer is kept for its sender"}, &Settings::upload_answer_days, 1},
      {{"board_limit_default", "leaderboard entries when no limit is asked"}, &Settings::board_limit_default, 1},
      {{"board_limit_max", "most leaderboard entries in one page"}, &Settings::board_limit_max, 1},
      {{"tokens_per_player", "newest tokens of a player kept valid"}, &Settings::tokens_per_player, 1},
      {{"token_idle_days", "days a token may go unused before it stops working"}, &Settings::token_idle_days, 1},
      {{"health_timeout_ms", "storage answer awaited by GET /v1/health, ms"}, &Settings::health_timeout_ms, 1},
      {{"replay_retention_days", "days a run's replay is kept when the run holds no best"},
       &Settings::replay_retention_days,
       0},
      {{"log_gather_ms", "request log lines written together at most this late, ms (0: each at once)"},
       &Settings::log_gather_ms,
       0},
      {{"saves_per_player", "saved games one player keeps"}, &Settings::saves_per_player, 1},
      {{"save_total_bytes_per_player", "decoded bytes of all saved games of one player"},
       &Settings::save_total_bytes_per_player,
       1},
      {{"new_players_per_address_hour", "players created from one address in an hour"},
       &Settings::new_players_per_address_hour,
       1},
      {{"rate_per_address", "requests a second from one address"}, &Settings::rate_per_address, 0.001},
      {{"burst_per_address", "requests at once from one address"}, &Settings::burst_per_address, 1},
      {{"rate_per_token", "requests a second with one token"}, &Settings::rate_per_token, 0.001},
      {{"burst_per_token", "requests at once with one token"}, &Settings::burst_per_token, 1},
      {{"rate_signin_per_address", "sign-ins a second from one address"}, &Settings::rate_signin_per_address, 0.001},
      {{"burst_signin_per_address", "sign-ins at once from one address"}, &Settings::burst_signin_per_address, 1},
      {{"rate_tracked_keys", "rate buckets kept in memory"}, &Settings::rate_tracked_keys, 16},
      {{"limit_sync_ms", "with several API servers, their shared limits synced this often, ms"},
       &Settings::limit_sync_ms,
       1},
      {{"ticket_days", "a ticket's run ranks when sent within this many days"}, &Settings::ticket_days, 0},
      {{"ticket_slack_seconds", "ticks a run may have beyond its time since issue, s"},
       &Settings::ticket_slack_seconds,
       0},
      {{"tickets_unused_kept", "unused tickets of a player; older ones are voided"}, &Settings::tickets_unused_kept, 1},
      {{"gift_seconds", "a player's gifts granted with tickets at most this often, s"}, &Settings::gift_seconds, 0},
      {{"tickets_unused_per_day", "unused tickets of a day after which new tickets do not rank"},
       &Settings::tickets_unused_per_day,
       0},
      {{"daily_close_hours", "hours after its day a daily board takes runs"}, &Settings::daily_close_hours, 0},
      {{"untimed_runs_ranked", "1: runs without a ticket rank too"}, &Settings::untimed_runs_ranked, 0},
      {{"refusal_window_seconds", "refused replays of a player counted this long, s"},
       &Settings::refusal_window_seconds,
       1},
      {{"refusals_slowed", "refusals after which each waits refusals squared s"}, &Settings::refusals_slowed, 1},
      {{"refusals_stopped", "refusals that stop a player's uploads (429)"}, &Settings::refusals_stopped, 1},
      {{"transfer_code_hours", "hours a transfer code is valid"}, &Settings::transfer_code_hours, 1},
      {{"rate_claim_per_address", "transfer-code attempts a second from one address"},
       &Settings::rate_claim_per_address,
       0.0001},
      {{"burst_claim_per_address", "transfer-code attempts at once from one address"},
       &Settings::burst_claim_per_address,
       1},
      {{"http_threads", "requests handled at once beyond the reads the I/O threads answer"},
       &Settings::http_threads,
       4},
      {{"io_threads", "threads reading and writing sockets and answering reads"}, &Settings::io_threads, 1},
      {{"keep_alive_seconds", "idle connection kept open, seconds"}, &Settings::keep_alive_seconds, 0},
      {{"request_seconds", "whole request (headers and body) must arrive within, seconds"},
       &Settings::request_seconds,
       1},
      {{"io_timeout_seconds", "answer not taken by the client within, seconds"}, &Settings::io_timeout_seconds, 1},
      {{"connections_per_address", "connections open at once from one address or IPv6 /64"},
       &Settings::connections_per_address,
       1},
      {{"max_connections", "connections open at once in all"}, &Settings::max_connections, 1},
      {{"listen_backlog", "connections waiting to be accepted"}, &Settings::listen_backlog, 1},
      {{"drain_seconds", "on SIGTERM, time for requests under way, seconds"}, &Settings::drain_seconds, 0},
      {{"pool_size", "storage connections of one process"}, &Settings::pool_size, 1},
      {{"pool_wait_ms", "wait for a storage connection before 503, ms"}, &Settings::pool_wait_ms, 1},
      {{"pg_connect_timeout_ms", "PostgreSQL: connecting allowed, ms"}, &Settings::pg_connect_timeout_ms, 1},
      {{"pg_statement_timeout_ms", "PostgreSQL: one statement allowed, ms"}, &Settings::pg_statement_timeout_ms, 1},
      {{"sqlite_busy_ms", "SQLite wait for another writer, ms"}, &Settings::sqlite_busy_ms, 0},
      {{"sqlite_synchronous_full", "1: SQLite commits reach the disk before the reply"},
       &Settings::sqlite_synchronous_full,
       0},
      {{"sqlite_checkpoint_pages", "SQLite log pages copied into the database file off the request path"},
       &Settings::sqlite_checkpoint_pages,
       1},
      {{"rank_timeout_ms", "Redis rank index connect and answer time-out, ms"}, &Settings::rank_timeout_ms, 1},
      {{"rank_day_seconds", "a day's board kept in the rank index after its last write, s"},
       &Settings::rank_day_seconds,
       60},
  };
  return rows;
}

// A linear search that matches the exact, case-sensitive name; nullptr when no row has it. The row
// belongs to the table, so callers never free it.
const Row* Find(const std::string& name) {
  for (const Row& row : Rows())
    if (name == row.entry.name) return &row;
  return nullptr;
}

} // namespace

// Hands out only the public part of each row, keeping the member pointers and least values private
// to this file.
const std::vector<Settings::Entry>& Settings::Describe() {
  // The lambda runs once, on the first call; later calls return the same vector, so references to
  // its entries stay good.
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> out;
    for (const Row& row : Rows()) out.push_back(row.entry);
    return out;
  }();
  return entries;
}

// Nothing is written until all checks have passed, so a refused assignment leaves the setting at
// its former value. `error` is touched only on failure.
bool Settings::Set(const std::string& assignment, std::string& error) {
  std::size_t eq = assignment.find('=');
  // Without an '=', `eq` is npos and the name is the whole text.
  std::string name = assignment.substr(0, eq);
  const Row* row = Find(name);
  // Both cases must return here: below, `row` is dereferenced, and `eq + 1` would wrap to 0 for
  // npos and take the whole assignment as the value.
  if (eq == std::string::npos || row == nullptr) {
    error = "unknown setting: " + name;
    return false;
  }
  // Splits at the first '=' only; a further one stays in the value and makes it fail as a number.
  std::string text = assignment.substr(eq + 1);
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // `end` must reach the end of the text, so "8x" is refused. The isfinite test is needed for NaN,
  // which compares false with both bounds and would slip through. Up to 1e15 a double holds every
  // whole number exactly, and the cast to int64 below cannot overflow.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < row->least ||
      value > 1e15) {
    error = "bad value for " + name + ": " + text;
    return false;
  }
  if (auto* whole = std::get_if<std::int64_t Settings::*>(&row->member)) {
    // Tests the value, not the spelling: "1e3" is taken as 1000 and "8.0" as 8, but "2.5" is
    // refused.
    if (value != std::floor(value)) {
      error = name + " takes a whole number: " + text;
      return false;
    }
    // The inner star reads the member pointer out of the variant; `->*` then applies it to this
    // object.
    this->*(*whole) = std::int64_t(value);
  } else {
    this->*std::get<double Settings::*>(row->member) = value;
  }
  return true;
}

// An unknown name gives an empty string, which no known setting yields, as a number always has at
// least one character.
std::string Settings::Get(const std::string& name) const {
  const Row* row = Find(name);
  if (!row) return {};
  if (auto* whole = std::get_if<std::int64_t Settings::*>(&row->member)) return std::to_string(this->*(*whole));
  char buffer[64];
  // to_chars writes the shortest text that reads back as the same double: 0.05 gives "0.05", where
  // std::to_string would give "0.050000". It adds no terminating zero, so the string is built from
  // the two pointers.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, this->*std::get<double Settings::*>(row->member));
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Set sees one value at a time and cannot judge pairs. With the default of 10 entries, setting
// only board_limit_max=5 passes Set and fails here; board_limit_default has to come down as well.
// Equal values pass.
bool Settings::Check(std::string& error) const {
  if (board_limit_default > board_limit_max) {
    error = "board_limit_default must not exceed board_limit_max";
    return false;
  }
  return true;
}

} // namespace pondle::server
