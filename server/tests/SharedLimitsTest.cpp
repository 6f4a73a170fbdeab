#include "SharedLimits.h"
#include "RedisLimitCounts.h"
#include "ServerFixture.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace pondle::server::testing {

namespace {

// The shared counts in memory, as the engines keep them; `failing` makes every call fail.
class MemoryCounts : public LimitCounts {
public:
  struct State {
    std::map<std::string, std::pair<double, double>> buckets; // level, updated
    bool failing = false;
  };
  explicit MemoryCounts(State& state) : state_(state) {}
  std::vector<double> Take(const std::vector<BucketTake>& takes, double now) override {
    Check();
    std::vector<double> levels;
    for (const BucketTake& t : takes) {
      auto [found, fresh] = state_.buckets.try_emplace(t.key, t.burst, now);
      auto& [level, updated] = found->second;
      level = std::min(t.burst, level + std::max(0.0, now - updated) * t.rate) - t.taken;
      updated = std::max(updated, now);
      levels.push_back(level);
    }
    return levels;
  }
  std::vector<std::int64_t> Events(const std::string&, std::int64_t, std::int64_t) override {
    Check();
    return {};
  }
  void AddEvent(const std::string&, std::int64_t, std::int64_t) override { Check(); }
  void Forget(double, std::int64_t) override { Check(); }

private:
  void Check() {
    if (state_.failing) throw StorageError("connection refused");
  }
  State& state_;
};

struct Servers {
  explicit Servers(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      limits.push_back(std::make_unique<SharedLimits>(std::make_unique<MemoryCounts>(state), 0.02, 1000,
                                                      [this](const std::string& line) { log.push_back(line); }));
      limits.back()->SetProcesses(count);
    }
  }
  // Requests of one key at `server`, `tries` of them at `now`: how many were allowed.
  int Allowed(std::size_t server, int tries, double now, double rate, double burst) {
    int ok = 0;
    for (int i = 0; i < tries; ++i) ok += limits[server]->Take("a:1", rate, burst, now) == 0.0;
    return ok;
  }
  void Sync(double now) {
    for (auto& l : limits) l->Sync(now);
  }
  MemoryCounts::State state;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<SharedLimits>> limits;
};

} // namespace

// Clients flooding one key from every side, sync interval after sync interval, with the bucket refilling:
// the servers together stay within one burst of the limit however the requests spread, and a client that
// reaches one server gets all of it.
TEST(SharedLimits, ServersTogetherAllowTheLimitWithinOneBurstHoweverTheRequestsSpread) {
  const double rate = 5, burst = 8, seconds = 30, interval = 0.02;
  struct Spread {
    const char* name;
    std::int64_t servers;
    std::vector<int> tries; // requests a server gets in each interval
  };
  for (const Spread& spread : std::vector<Spread>{
           {"one server of two", 2, {3, 0}},
           {"two servers alike", 2, {3, 3}},
           {"two servers unlike", 2, {1, 7}},
           {"four servers", 4, {2, 2, 2, 2}},
       }) {
    Servers servers(spread.servers);
    double now = 1000;
    int allowed = 0;
    for (double t = 0; t < seconds; t += interval, now += interval) {
      for (std::size_t s = 0; s < spread.tries.size(); ++s)
        allowed += servers.Allowed(s, spread.tries[s], now, rate, burst);
      servers.Sync(now);
    }
    double limit = burst + rate * seconds;
    EXPECT_LE(allowed, limit + burst) << spread.name;
    EXPECT_GE(allowed, limit - 2) << spread.name;
  }
}

TEST(SharedLimits, AClientReachingOneServerGetsTheWholeBurstAndAFloodOfBothNoMore) {
  const double rate = 0.001, burst = 8;
  // One server: its share in the first intervals, then the rest once the answers show no other taker.
  Servers one(2);
  int allowed = 0;
  for (int round = 0; round < 4; ++round) {
    allowed += one.Allowed(0, 10, 100, rate, burst);
    one.Sync(100);
  }
  EXPECT_EQ(allowed, burst);

  // Both at once: the burst is spent between them, and no more however long the flood goes on, though each
  // server's view of the level is an interval old (one more request at most, from a server's floor of one).
  Servers both(2);
  allowed = 0;
  for (int round = 0; round < 20; ++round) {
    allowed += both.Allowed(0, 10, 100, rate, burst) + both.Allowed(1, 10, 100, rate, burst);
    both.Sync(100);
  }
  EXPECT_GE(allowed, burst);
  EXPECT_LE(allowed, burst + 1);
}

// The counts failing: one line, each server decides on its own (Take answers none) until they answer again.
TEST(SharedLimits, FailingCountsLeaveEachServerToItsOwnLimiterWithOneLine) {
  Servers servers(2);
  EXPECT_EQ(servers.limits[0]->Take("a:1", 1, 8, 100), 0.0);
  servers.state.failing = true;
  servers.limits[0]->Sync(100);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(servers.limits[0]->Take("a:1", 1, 8, 100 + i));
    EXPECT_FALSE(servers.limits[0]->EventWait("n:1", 4, 3600000, 100000));
    servers.limits[0]->Sync(100 + i);
  }
  ASSERT_EQ(servers.log.size(), 1u);
  EXPECT_NE(servers.log[0].find("connection refused"), std::string::npos);
  servers.state.failing = false;
  servers.limits[0]->Sync(102.5); // the counts are looked at again a second after the last look, not at once
  EXPECT_FALSE(servers.limits[0]->Take("a:1", 1, 8, 102.5));
  servers.limits[0]->Sync(110);
  EXPECT_EQ(servers.log.size(), 2u);
  EXPECT_EQ(servers.limits[0]->Take("a:1", 1, 8, 110), 0.0);
  // Alone again: the process's own limiter decides, nothing is shared.
  servers.limits[0]->SetProcesses(1);
  EXPECT_FALSE(servers.limits[0]->Take("a:1", 1, 8, 110));
}

// Redis gone (nothing listens on the port): the same, one line, and every request still decided.
TEST(SharedLimits, ARedisThatDoesNotAnswerLeavesEachServerToItsOwnLimiter) {
  Settings settings;
  settings.rank_timeout_ms = 200;
  std::vector<std::string> log;
  SharedLimits limits(std::make_unique<RedisLimitCounts>("redis://127.0.0.1:9", "gone", settings), 0.02, 1000,
                      [&](const std::string& line) { log.push_back(line); });
  limits.SetProcesses(2);
  EXPECT_EQ(limits.Take("a:1", 1, 8, 100), 0.0);
  limits.Sync(100);
  EXPECT_FALSE(limits.Take("a:1", 1, 8, 100));
  EXPECT_FALSE(limits.EventWait("n:1", 4, 3600000, 100000));
  limits.Sync(101);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("redis"), std::string::npos);
}

// Request threads take while the sync thread runs, as in a server: the servers together stay within the
// limit's margin (one burst) and every take is answered.
TEST(SharedLimits, TakesFromManyThreadsWhileSyncingStayWithinTheMargin) {
  Servers servers(2);
  const double rate = 100, burst = 50;
  std::atomic<bool> stop{false};
  std::atomic<int> allowed{0};
  auto clock = [start = std::chrono::steady_clock::now()] {
    return 1000 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double began = clock();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      while (!stop) allowed += servers.limits[std::size_t(t % 2)]->Take("a:1", rate, burst, clock()) == 0.0;
    });
  std::thread syncer([&] {
    while (!stop) {
      servers.Sync(clock());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop = true;
  for (auto& t : threads) t.join();
  syncer.join();
  double limit = burst + rate * (clock() - began);
  EXPECT_LE(allowed, limit + burst);
  EXPECT_GE(allowed, burst);
}

using SharedLimitsOnEngines = ServerTest;

// Two API servers on one database (and one Redis), through the whole request path.
TEST_P(SharedLimitsOnEngines, TwoServersAllowWhatOneWouldAndOneServerAloneGivesTheWholeLimit) {
  settings.rate_per_address = 0.001;
  settings.burst_per_address = 8;
  settings.new_players_per_address_hour = 4;
  settings.rate_signin_per_address = settings.burst_signin_per_address = 1000;
  Start();
  std::unique_ptr<Storage> otherStorage = OpenStorage(database->url, settings, database->ranks, database->ranksPrefix);
  Api other(
      *otherStorage, verifier, documents, settings, origins, [this] { return now.load(); }, [](const std::string&) {});
  EXPECT_EQ(Series(api->Counters().Render(), "pondle_limits_shared_servers"), 0); // alone so far
  api->ShareLimits();
  other.ShareLimits(); // each now sees two
  api->ShareLimits();
  EXPECT_EQ(Series(api->Counters().Render(), "pondle_limits_shared_servers"), 2);
  auto allowed = [&](Api& server, const std::string& address, int tries) {
    int ok = 0;
    for (int i = 0; i < tries; ++i) {
      Request r;
      r.method = "GET";
      r.path = "/v1/config/level.json";
      r.remoteAddress = address;
      ok += server.Handle(r).status == 200;
    }
    return ok;
  };
  int one = 0, both = 0;
  for (int round = 0; round < 4; ++round) {
    one += allowed(*api, "10.0.0.1", 10);
    both += allowed(*api, "10.0.0.2", 10) + allowed(other, "10.0.0.2", 10);
    api->SyncLimits();
    other.SyncLimits();
    now += 20;
  }
  EXPECT_EQ(one, 8); // the address reached one server and had the whole burst there
  EXPECT_GE(both, 8);
  EXPECT_LT(both, 16); // not a burst from each
  // A server that meets the spent address for the first time takes at most its share (burst / 2) before the
  // counts tell it; then neither allows it.
  EXPECT_LE(allowed(other, "10.0.0.1", 10), 4);
  api->SyncLimits();
  other.SyncLimits();
  for (Api* server : {api.get(), &other})
    EXPECT_EQ(allowed(*server, "10.0.0.1", 3) + allowed(*server, "10.0.0.2", 3), 0);

  int created = 0, tried = 0;
  for (Api* server : {api.get(), &other, api.get()})
    for (int i = 0; i < 3; ++i) {
      Request r;
      r.method = "POST";
      r.path = "/v1/players";
      r.remoteAddress = "10.0.0.3";
      r.body = json{{"device", Key("device-shared-" + std::to_string(tried++))}}.dump();
      created += server->Handle(r).status == 201;
    }
  EXPECT_EQ(created, 4); // new players from one address in an hour, across both
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedLimitsOnEngines,
                         ::testing::Values("sqlite", "postgresql", "sqlite+redis", "postgresql+redis"), EngineName);

} // namespace pondle::server::testing
