#include "RankedStorage.h"
#include "ConnectionPool.h"
#include "Crypto.h"
#include "RedisConnection.h"
#include "RedisLimitCounts.h"
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <hiredis/hiredis.h>
#include <map>
#include <mutex>

namespace pondle::server {

namespace {

// A Redis that failed or timed out: the caller falls back to the record.
using RankIndexError = RedisError;
using Reply = RedisReply;

} // namespace

namespace {

// Every script keeps a board's two keys together: the sorted set (score: minus the value; member: the
// zero-padded time and player, so equal values order by time, then player, as the record does) and the
// hash from player to member. A member "~" with score +inf marks a set built from the record; it ranks
// after every player. Keys that lost their partner (an eviction) are dropped, so the board is rebuilt.
constexpr const char* ScriptPrelude = R"lua(
local z, h = KEYS[1], KEYS[2]
local function guard()
  if redis.call('EXISTS', z) ~= redis.call('EXISTS', h) then redis.call('DEL', z, h) end
end
local function touch(ttl)
  if tonumber(ttl) > 0 then
    redis.call('EXPIRE', z, ttl)
    redis.call('EXPIRE', h, ttl)
  end
end
-- The better of the kept and the given standing stays: higher value, then earlier time.
local function raise(player, value, member)
  local score = -tonumber(value)
  local old = redis.call('HGET', h, player)
  if old then
    local kept = redis.call('ZSCORE', z, old)
    if kept then
      kept = tonumber(kept)
      if kept < score or (kept == score and old <= member) then return end
      redis.call('ZREM', z, old)
    end
  end
  redis.call('ZADD', z, score, member)
  redis.call('HSET', h, player, member)
end
)lua";

// ARGV: ttl, then player, value, member for each standing.
constexpr const char* RaiseScript = R"lua(
guard()
for i = 2, #ARGV, 3 do raise(ARGV[i], ARGV[i + 1], ARGV[i + 2]) end
touch(ARGV[1])
return 0
)lua";

// ARGV: ttl, player, value, member. Raises, then answers {built, rank from 0, score, member}.
constexpr const char* StandingScript = R"lua(
guard()
raise(ARGV[2], ARGV[3], ARGV[4])
touch(ARGV[1])
local current = redis.call('HGET', h, ARGV[2])
local built = redis.call('ZSCORE', z, '~') and 1 or 0
return {built, redis.call('ZRANK', z, current), redis.call('ZSCORE', z, current), current}
)lua";

// ARGV: ttl, player, value, member ('' takes the player off the board). Sets exactly that.
constexpr const char* PutScript = R"lua(
guard()
local old = redis.call('HGET', h, ARGV[2])
if old then
  redis.call('ZREM', z, old)
  redis.call('HDEL', h, ARGV[2])
end
if ARGV[4] ~= '' then
  redis.call('ZADD', z, -tonumber(ARGV[3]), ARGV[4])
  redis.call('HSET', h, ARGV[2], ARGV[4])
end
touch(ARGV[1])
return 0
)lua";

// ARGV: first, last rank (from 0). Answers {0} for a set not built, else {1, {member, score, ...}}.
constexpr const char* PageScript = R"lua(
if not redis.call('ZSCORE', z, '~') then return {0} end
return {1, redis.call('ZRANGE', z, ARGV[1], ARGV[2], 'WITHSCORES')}
)lua";

// ARGV: ttl.
constexpr const char* BuiltScript = R"lua(
redis.call('ZADD', z, 'inf', '~')
redis.call('HSET', h, '~', '~')
touch(ARGV[1])
return 0
)lua";

constexpr const char* UnbuiltScript = R"lua(
redis.call('ZREM', z, '~')
return 0
)lua";

// KEYS[1]: the lock; ARGV: the holder's token.
constexpr const char* UnlockScript = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 0
)lua";

std::string Member(std::int64_t time, std::int64_t player) {
  char text[48];
  std::snprintf(text, sizeof text, "%019" PRId64 ":%019" PRId64, time, player);
  return text;
}

bool ParseMember(const std::string& member, std::int64_t& time, std::int64_t& player) {
  return std::sscanf(member.c_str(), "%" SCNd64 ":%" SCNd64, &time, &player) == 2;
}

std::string Text(const redisReply* r) { return r->str ? std::string(r->str, r->len) : std::string(); }

std::int64_t ValueOfScore(const std::string& score) { return -std::llround(std::strtod(score.c_str(), nullptr)); }

} // namespace

// The sorted sets and their scripts; every call may throw RankIndexError.
class RedisRankIndex {
public:
  RedisRankIndex(const std::string& url, std::string prefix, const Settings& settings)
      : prefix_(std::move(prefix)), daySeconds_(settings.rank_day_seconds),
        pool_(std::size_t(settings.pool_size), std::chrono::milliseconds(settings.pool_wait_ms), [url, settings] {
          auto [host, port] = RedisHostAndPort(url);
          return std::make_unique<RedisConnection>(host, port, settings.rank_timeout_ms);
        }) {
    Call([](RedisConnection& c) { return c.Command({"PING"}); });
  }

  struct Standing {
    bool built = false;
    std::int64_t rank = 0; // from 1
    std::int64_t value = 0, time = 0;
  };

  Standing Raise(const std::string& board, const std::string& period, std::int64_t player, std::int64_t value,
                 std::int64_t time) {
    Reply r = Script(StandingScript, board, period,
                     {Ttl(period), std::to_string(player), std::to_string(value), Member(time, player)});
    Standing s;
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 4) throw RankIndexError("redis: unexpected standing");
    s.built = r->element[0]->integer == 1;
    s.rank = r->element[1]->integer + 1;
    s.value = ValueOfScore(Text(r->element[2]));
    std::int64_t ignored = 0;
    ParseMember(Text(r->element[3]), s.time, ignored);
    return s;
  }

  void RaiseMany(const std::string& board, const std::string& period, const std::vector<BoardEntry>& entries) {
    std::vector<std::string> args{Ttl(period)};
    for (const BoardEntry& e : entries) {
      args.push_back(std::to_string(e.player));
      args.push_back(std::to_string(e.value));
      args.push_back(Member(e.time, e.player));
    }
    Script(RaiseScript, board, period, args);
  }

  void Put(const std::string& board, const std::string& period, std::int64_t player,
           const std::optional<StoredBest>& best) {
    Script(PutScript, board, period,
           {Ttl(period), std::to_string(player), best ? std::to_string(best->value) : "0",
            best ? Member(best->time, player) : ""});
  }

  // The entries ranked first + 1 to first + count (no names); none while the set is not built.
  std::optional<std::vector<BoardEntry>> Page(const std::string& board, const std::string& period, std::int64_t first,
                                              std::int64_t count) {
    Reply r = Script(PageScript, board, period, {std::to_string(first), std::to_string(first + count - 1)});
    if (r->type != REDIS_REPLY_ARRAY || r->elements < 1) throw RankIndexError("redis: unexpected page");
    if (r->element[0]->integer != 1) return std::nullopt;
    std::vector<BoardEntry> entries;
    const redisReply* rows = r->element[1];
    for (std::size_t i = 0; i + 1 < rows->elements; i += 2) {
      BoardEntry e;
      if (!ParseMember(Text(rows->element[i]), e.time, e.player)) continue; // the built mark
      e.rank = first + 1 + std::int64_t(i / 2);
      e.value = ValueOfScore(Text(rows->element[i + 1]));
      entries.push_back(e);
    }
    return entries;
  }

  void MarkBuilt(const std::string& board, const std::string& period, bool built) {
    if (built)
      Script(BuiltScript, board, period, {Ttl(period)});
    else
      Script(UnbuiltScript, board, period, {});
  }

  // The boards and periods the index holds.
  std::vector<std::pair<std::string, std::string>> Boards() {
    std::vector<std::pair<std::string, std::string>> boards;
    std::string head = prefix_ + ":who:";
    for (const std::string& key : Keys(head)) {
      std::size_t colon = key.find(':', head.size());
      if (colon != std::string::npos)
        boards.emplace_back(key.substr(head.size(), colon - head.size()), key.substr(colon + 1));
    }
    return boards;
  }

  // Drops every board of the index.
  void Forget() {
    for (const char* kind : {":rank:", ":who:"})
      for (const std::string& key : Keys(prefix_ + kind))
        Call([&](RedisConnection& c) { return c.Command({"DEL", key}); });
  }

  bool Lock(const std::string& board, const std::string& period, const std::string& token) {
    Reply r = Call([&](RedisConnection& c) {
      return c.Command({"SET", LockKey(board, period), token, "NX", "PX", std::to_string(15 * 60 * 1000)});
    });
    return r->type == REDIS_REPLY_STATUS;
  }
  void Unlock(const std::string& board, const std::string& period, const std::string& token) {
    Call([&](RedisConnection& c) { return c.Command({"EVAL", UnlockScript, "1", LockKey(board, period), token}); });
  }

private:
  // Every key that starts with `head`, by SCAN (the index holds a few keys a day, whatever the players).
  std::vector<std::string> Keys(const std::string& head) {
    std::string pattern;
    for (char ch : head) {
      if (std::strchr("*?[]\\", ch)) pattern += '\\';
      pattern += ch;
    }
    pattern += '*';
    std::vector<std::string> keys;
    std::string cursor = "0";
    do {
      Reply r = Call([&](RedisConnection& c) {
        return c.Command({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"});
      });
      if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw RankIndexError("redis: unexpected scan");
      cursor = Text(r->element[0]);
      for (std::size_t i = 0; i < r->element[1]->elements; ++i) keys.push_back(Text(r->element[1]->element[i]));
    } while (cursor != "0");
    return keys;
  }

  template <class Work> Reply Call(Work&& work) {
    try {
      auto lease = [&] {
        try {
          return pool_.Acquire();
        } catch (const RankIndexError&) {
          throw;
        } catch (const StorageError& e) {
          throw RankIndexError(e.what()); // no connection free in time
        }
      }();
      Reply reply = [&] {
        try {
          return work(*lease);
        } catch (...) {
          lease.MarkBroken(); // a timed-out connection may still get the old answer: open a fresh one
          throw;
        }
      }();
      if (away_.exchange(false)) Report("rank index: Redis answers again; boards rank from it once rebuilt");
      return reply;
    } catch (const RankIndexError& e) {
      // One line an outage, not one a request: every request meanwhile is answered from the record.
      if (!away_.exchange(true))
        Report(std::string("rank index: ") + e.what() + "; boards rank from the database until Redis answers");
      throw;
    }
  }

public:
  void SetLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(logMutex_);
    log_ = std::move(log);
  }

private:
  void Report(const std::string& line) {
    std::function<void(const std::string&)> log;
    {
      std::lock_guard lock(logMutex_);
      log = log_;
    }
    if (log) log(line);
  }

  Reply Script(const char* body, const std::string& board, const std::string& period,
               const std::vector<std::string>& args) {
    std::vector<std::string> command{"EVAL", std::string(ScriptPrelude) + body, "2",
                                     prefix_ + ":rank:" + board + ":" + period,
                                     prefix_ + ":who:" + board + ":" + period};
    command.insert(command.end(), args.begin(), args.end());
    return Call([&](RedisConnection& c) { return c.Command(command); });
  }

  std::string LockKey(const std::string& board, const std::string& period) const {
    return prefix_ + ":build:" + board + ":" + period;
  }
  // A day's board leaves Redis a while after its last write; the all-time board stays.
  std::string Ttl(const std::string& period) const { return period == "all" ? "0" : std::to_string(daySeconds_); }

  std::string prefix_;
  std::int64_t daySeconds_;
  ConnectionPool<RedisConnection> pool_;
  std::atomic<bool> away_{false}; // a call failed and none has worked since
  std::mutex logMutex_;
  std::function<void(const std::string&)> log_;
};

void RankedStorage::SetLog(std::function<void(const std::string&)> log) { index_->SetLog(std::move(log)); }

RankedStorage::RankedStorage(std::unique_ptr<Storage> record, const std::string& url, const std::string& prefix,
                             const Settings& settings)
    : record_(std::move(record)), url_(url), prefix_(prefix), settings_(settings),
      index_(std::make_unique<RedisRankIndex>(url, prefix, settings)), worker_([this] { Work(); }) {}

std::unique_ptr<LimitCounts> RankedStorage::OpenLimitCounts() {
  return std::make_unique<RedisLimitCounts>(url_, prefix_, settings_);
}

RankedStorage::~RankedStorage() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

RunRecordResult RankedStorage::RecordRun(const RunRecord& run) {
  RunRecord unranked = run;
  unranked.countRanks = false;
  RunRecordResult result = record_->RecordRun(unranked);
  for (BoardRank& rank : result.ranks) {
    Key key{rank.board, rank.period};
    try {
      RedisRankIndex::Standing s = index_->Raise(rank.board, rank.period, run.player, rank.value, rank.time);
      if (s.built && !IsStale(key)) {
        rank.rank = s.rank;
        continue;
      }
      Want(key);
    } catch (const RankIndexError&) {
      MarkStale(key);
    }
    rank.rank = record_->RankOf(rank.board, rank.period, rank.value, rank.time, run.player);
  }
  return result;
}

BoardPage RankedStorage::ReadBoard(const BoardQuery& query) {
  Key key{query.board, query.period};
  if (IsStale(key)) return record_->ReadBoard(query);
  try {
    BoardPage page;
    if (query.player) {
      page.me = record_->StandingOf(query.board, query.period, *query.player);
      if (page.me) {
        // Writing the recorded best again heals an index write a dead server never made.
        RedisRankIndex::Standing s =
            index_->Raise(query.board, query.period, *query.player, page.me->value, page.me->time);
        if (!s.built) {
          Want(key);
          return record_->ReadBoard(query);
        }
        page.me->rank = s.rank;
        page.me->value = s.value;
        page.me->time = s.time;
      }
    }
    std::int64_t first = query.aroundMe && page.me ? std::max<std::int64_t>(0, page.me->rank - 1 - query.limit / 2) : 0;
    std::optional<std::vector<BoardEntry>> entries = index_->Page(query.board, query.period, first, query.limit);
    if (!entries) {
      Want(key);
      return record_->ReadBoard(query);
    }
    std::vector<std::int64_t> players;
    for (const BoardEntry& e : *entries) players.push_back(e.player);
    std::map<std::int64_t, std::string> names;
    for (auto& [player, name] : record_->NamesOf(players)) names[player] = std::move(name);
    for (BoardEntry& e : *entries) e.name = names[e.player];
    page.entries = std::move(*entries);
    return page;
  } catch (const RankIndexError&) {
    return record_->ReadBoard(query);
  }
}

bool RankedStorage::SetBanned(std::int64_t player, bool banned, std::int64_t now) {
  bool found = record_->SetBanned(player, banned, now);
  if (found) Follow(player);
  return found;
}

std::optional<std::int64_t> RankedStorage::RemoveRun(const std::string& replayKey) {
  std::optional<std::int64_t> player = record_->RemoveRun(replayKey);
  if (player) Follow(*player);
  return player;
}

std::int64_t RankedStorage::RecomputeBests() {
  std::int64_t players = record_->RecomputeBests();
  // Any best may have fallen: every board is built again from the record, on its next read.
  try {
    index_->Forget();
  } catch (const RankIndexError&) {
    std::lock_guard lock(mutex_);
    forgetAll_ = true;
  }
  return players;
}

void RankedStorage::Follow(std::int64_t player) {
  std::optional<PlayerDetail> detail = record_->Player(player);
  std::map<Key, std::optional<StoredBest>> boards;
  if (detail)
    for (const StoredBest& b : detail->bests) boards[{b.board, b.period}] = b;
  try {
    for (const Key& key : index_->Boards()) boards[key]; // the boards the player may leave
  } catch (const RankIndexError&) {
    std::lock_guard lock(mutex_);
    forgetAll_ = true;
    return;
  }
  for (const auto& [key, best] : boards) {
    try {
      index_->Put(key.first, key.second, player, best);
    } catch (const RankIndexError&) {
      MarkStale(key);
    }
  }
}

bool RankedStorage::BuildIndex(const std::string& board, const std::string& period) {
  // A board nobody has a best on stays out of the index: reads of it make no key, and the record answers
  // them from an empty table. Its first best builds it.
  if (record_->ScanBests(board, period, 0, 1).empty()) return false;
  std::string token = crypto::Sha256Hex(crypto::RandomBytes(16));
  if (!index_->Lock(board, period, token)) return false;
  try {
    // Writes go on meanwhile: each standing keeps the better of the record's and the index's, and a best
    // only rises, so the built set agrees with the record.
    const std::int64_t batch = 2000;
    for (std::int64_t after = 0;;) {
      std::vector<BoardEntry> entries = record_->ScanBests(board, period, after, batch);
      if (entries.empty()) break;
      index_->RaiseMany(board, period, entries);
      after = entries.back().player;
    }
    index_->MarkBuilt(board, period, true);
  } catch (...) {
    index_->Unlock(board, period, token);
    throw;
  }
  index_->Unlock(board, period, token);
  return true;
}

bool RankedStorage::Built(const std::string& board, const std::string& period) {
  return !IsStale({board, period}) && index_->Page(board, period, 0, 1).has_value();
}

void RankedStorage::Want(const Key& key) {
  {
    std::lock_guard lock(mutex_);
    wanted_.insert(key);
  }
  wake_.notify_all();
}

void RankedStorage::MarkStale(const Key& key) {
  {
    std::lock_guard lock(mutex_);
    ++stale_[key];
  }
  wake_.notify_all();
}

bool RankedStorage::IsStale(const Key& key) {
  std::lock_guard lock(mutex_);
  return forgetAll_ || stale_.count(key) > 0;
}

void RankedStorage::Work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (wanted_.empty() && stale_.empty() && !forgetAll_) {
      wake_.wait(lock, [&] { return stopping_ || !wanted_.empty() || !stale_.empty() || forgetAll_; });
      continue;
    }
    if (forgetAll_) {
      lock.unlock();
      bool forgotten = false;
      try {
        index_->Forget();
        forgotten = true;
      } catch (const StorageError&) {
      }
      lock.lock();
      if (forgotten) {
        forgetAll_ = false;
        stale_.clear();
      } else {
        wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
      }
      continue;
    }
    // A board that missed a write is marked unbuilt for every server, then built again.
    std::map<Key, std::int64_t> stale = stale_;
    std::set<Key> wanted = wanted_;
    wanted_.clear();
    lock.unlock();
    std::map<Key, std::int64_t> healed;
    for (const auto& [key, misses] : stale) {
      try {
        index_->MarkBuilt(key.first, key.second, false);
        healed[key] = misses;
        wanted.insert(key);
      } catch (const StorageError&) {
      }
    }
    std::set<Key> failed;
    for (const Key& key : wanted) {
      try {
        // Reads ask again while a build is under way: a board built meanwhile is left alone.
        if (Built(key.first, key.second)) continue;
        BuildIndex(key.first, key.second);
      } catch (const StorageError&) {
        failed.insert(key);
      }
    }
    lock.lock();
    for (const auto& [key, misses] : healed)
      if (stale_[key] == misses) stale_.erase(key); // no write failed since
    wanted_.insert(failed.begin(), failed.end());
    if (!stale_.empty() || !failed.empty())
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; }); // Redis may be away: retry later
  }
}

} // namespace pondle::server
