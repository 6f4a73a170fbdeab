#include "RankedStorage.h"
#include "ServerFixture.h"
#include "Validation.h"
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace pondle::server::testing {

// Every board read is checked against a model that ranks the runs by hand: each player's highest value,
// reached first, ordered by value, then time, then player id.
class Ranks : public ServerTest {
protected:
  struct Run {
    std::size_t who; // index into players
    int score, level;
    std::int64_t at;
  };

  void SetUp() override {
    settings.burst_per_address = settings.burst_per_token = 1000;
    ServerTest::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Flo"})
      players.push_back(SignIn(std::string("device-ranks-") + name + "-0123", name));
  }

  // With a rank index, builds it now so the reads below come from it rather than from the record.
  void BuildIndex(const std::vector<std::string>& periods) {
    auto* ranked = dynamic_cast<RankedStorage*>(storage.get());
    if (!ranked) return;
    for (const char* board : {"score", "level"})
      for (const std::string& period : periods) ranked->BuildIndex(board, period);
  }

  void Upload(const Run& run) {
    now = run.at;
    json replay = Ticketed(Replay(run.score, run.level, int(runs.size()) + 1), players[run.who]);
    Response r = Call("POST", "/v1/runs", replay.dump(), players[run.who].token);
    ASSERT_EQ(r.status, 200) << r.body;
    runs.push_back(run);
    json body = Body(r);
    for (const char* board : {"score", "level"}) {
      EXPECT_EQ(body["ranks"][board], Model(board, "all").at(run.who)) << board << " after run " << runs.size();
      EXPECT_EQ(body["ranksToday"][board], Model(board, utc::Day(run.at)).at(run.who))
          << board << " today after run " << runs.size();
    }
  }

  // Each player's rank on a board and period (none: not on it), from the runs so far.
  std::map<std::size_t, std::int64_t> Model(const std::string& board, const std::string& period) {
    std::map<std::size_t, std::tuple<std::int64_t, std::int64_t, std::int64_t>> bests; // -value, time, id
    for (const Run& run : runs) {
      if (period != "all" && utc::Day(run.at) != period) continue;
      auto key = std::make_tuple(-std::int64_t(board == "score" ? run.score : run.level), run.at, players[run.who].id);
      auto found = bests.find(run.who);
      if (found == bests.end() || key < found->second) bests[run.who] = key;
    }
    std::vector<std::pair<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::size_t>> order;
    for (auto& [who, key] : bests) order.push_back({key, who});
    std::sort(order.begin(), order.end());
    std::map<std::size_t, std::int64_t> ranks;
    for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i].second] = std::int64_t(i) + 1;
    return ranks;
  }

  // The whole board, every player's own rank and the pages around each of them, as the model has them.
  void ExpectBoards(std::int64_t readAt) {
    now = readAt;
    for (const char* board : {"score", "level"})
      for (const std::string& period : {std::string("all"), std::string("day")}) {
        std::string where = std::string(board) + " " + period + " on " + utc::Day(readAt);
        std::map<std::size_t, std::int64_t> model = Model(board, period == "all" ? "all" : utc::Day(readAt));
        std::vector<std::size_t> order(model.size());
        for (auto& [who, rank] : model) order[std::size_t(rank - 1)] = who;
        std::string path = "/v1/leaderboards/" + std::string(board) + "?period=" + period;
        json full = Body(Call("GET", path + "&limit=100"));
        ASSERT_EQ(full["entries"].size(), order.size()) << where;
        for (std::size_t i = 0; i < order.size(); ++i) {
          EXPECT_EQ(full["entries"][i]["player"], players[order[i]].id) << where << " rank " << i + 1;
          EXPECT_EQ(full["entries"][i]["rank"], i + 1) << where;
        }
        for (std::size_t who = 0; who < players.size(); ++who) {
          if (banned.count(who)) {
            EXPECT_EQ(Call("GET", path, "", players[who].token).status, 403) << where; // its tokens stopped
            continue;
          }
          json mine = Body(Call("GET", path, "", players[who].token));
          auto rank = model.find(who);
          if (rank == model.end()) {
            EXPECT_TRUE(mine["me"].is_null()) << where << " player " << who;
          } else {
            EXPECT_EQ(mine["me"]["rank"], rank->second) << where << " player " << who;
            EXPECT_EQ(mine["me"]["name"], full["entries"][std::size_t(rank->second - 1)]["name"]) << where;
          }
          for (std::int64_t limit : {3, 4}) {
            json page = Body(Call("GET", path + "&around=me&limit=" + std::to_string(limit), "", players[who].token));
            std::int64_t first = rank == model.end() ? 0 : std::max<std::int64_t>(0, rank->second - 1 - limit / 2);
            std::size_t expected = std::min(std::size_t(limit), order.size() - std::size_t(first));
            ASSERT_EQ(page["entries"].size(), expected) << where << " around player " << who;
            for (std::size_t i = 0; i < expected; ++i) {
              EXPECT_EQ(page["entries"][i]["player"], players[order[std::size_t(first) + i]].id) << where;
              EXPECT_EQ(page["entries"][i]["rank"], first + 1 + std::int64_t(i)) << where;
              EXPECT_EQ(page["entries"][i]["score"], full["entries"][std::size_t(first) + i]["score"]) << where;
            }
          }
        }
      }
  }

  std::vector<Player> players;
  std::set<std::size_t> banned;
  std::vector<Run> runs;
};

// A Redis of the test's own, on a free port, keeping its data (append-only, each write synced) across a
// kill -9 and a restart, as a production Redis with persistence would.
class OwnRedis {
public:
  OwnRedis() : dir_(std::filesystem::temp_directory_path() / ("pondle-redis-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    ::close(s);
    url = "redis://127.0.0.1:" + std::to_string(port_);
  }
  ~OwnRedis() {
    Kill();
    std::filesystem::remove_all(dir_);
  }
  bool Start() {
    std::string command = "redis-server --bind 127.0.0.1 --port " + std::to_string(port_) + " --dir " + dir_.string() +
                          " --appendonly yes --appendfsync always --save '' --daemonize yes --pidfile " +
                          (dir_ / "pid").string() + " --logfile " + (dir_ / "log").string();
    if (std::system(command.c_str()) != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (std::system(("redis-cli -p " + std::to_string(port_) + " ping >/dev/null 2>&1").c_str()) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void Kill() {
    std::string pid = (dir_ / "pid").string();
    std::system(("[ -f " + pid + " ] && kill -9 $(cat " + pid + ") 2>/dev/null; rm -f " + pid).c_str());
  }
  std::string url;

private:
  std::filesystem::path dir_;
  int port_ = 0;
};

const std::int64_t Day1 = 1798000000000; // 2026-12-23, 16:26 UTC
const std::int64_t Day2 = Day1 + 24 * 3600 * 1000;

TEST_P(Ranks, TiesDaysAndReplacedBestsRankAlikeOnEveryPath) {
  BuildIndex({"all", utc::Day(Day1), utc::Day(Day2)});
  enum { Ann, Bo, Cy, Di, Ed, Flo };
  const Run day1[] = {
      {Ann, 500, 3, Day1},       {Bo, 500, 3, Day1},         // same value and time: Ann signed in first
      {Cy, 700, 2, Day1 + 1000}, {Ann, 600, 2, Day1 + 2000}, // Ann's best score replaced, her level kept
      {Di, 600, 3, Day1 + 2000}, {Bo, 400, 5, Day1 + 3000},  // Bo's lower score ignored, his level raised
      {Ed, 700, 1, Day1 + 4000}, {Cy, 700, 4, Day1 + 5000},  // Cy's equal score keeps its earlier time
  };
  for (const Run& run : day1) ASSERT_NO_FATAL_FAILURE(Upload(run));
  ExpectBoards(Day1 + 6000);
  const Run day2[] = {{Flo, 100, 1, Day2}, {Ann, 300, 1, Day2 + 1000}, {Ed, 900, 6, Day2 + 2000}};
  for (const Run& run : day2) ASSERT_NO_FATAL_FAILURE(Upload(run));
  ExpectBoards(Day2 + 3000);
  ExpectBoards(Day1 + 6000); // yesterday's board as it was

  // A removed run and a banned player's runs leave the boards; recomputing every best changes nothing.
  std::optional<PlayerDetail> ann = storage->Player(players[Ann].id);
  ASSERT_TRUE(ann);
  for (const StoredRun& run : ann->runs)
    if (run.score == 600) {
      ASSERT_TRUE(storage->RemoveRun(run.replayKey));
    }
  ASSERT_TRUE(storage->SetBanned(players[Bo].id, true, Day2 + 3000));
  banned.insert(Bo);
  runs.erase(std::remove_if(runs.begin(), runs.end(),
                            [](const Run& r) { return (r.who == Ann && r.score == 600) || r.who == Bo; }),
             runs.end());
  ExpectBoards(Day1 + 6000);
  ExpectBoards(Day2 + 3000);
  storage->RecomputeBests();
  ExpectBoards(Day1 + 6000);
  ExpectBoards(Day2 + 3000);

  if (database->ranks.empty()) return;
  // An index built afresh from the record (Redis restarted empty) agrees too.
  database->ranksPrefix += "x";
  Start();
  BuildIndex({"all", utc::Day(Day1), utc::Day(Day2)});
  ExpectBoards(Day1 + 6000);
  ExpectBoards(Day2 + 3000);
}

TEST_P(Ranks, AnIndexNotYetBuiltAnswersFromTheRecordAndBuildsItself) {
  if (database->ranks.empty()) GTEST_SKIP() << "needs a rank index";
  for (std::size_t who = 0; who < players.size(); ++who)
    ASSERT_NO_FATAL_FAILURE(Upload({who, 100 * int(who % 3), 1, Day1 + std::int64_t(who)}));
  ExpectBoards(Day1 + 10); // the first reads come from the record while the index is built
  // Once built, a best raised behind the index's back (a server that died before its index write) is
  // written again by its player's next read.
  auto* ranked = dynamic_cast<RankedStorage*>(storage.get());
  ASSERT_NE(ranked, nullptr);
  for (int waited = 0; !ranked->Built("score", "all"); ++waited) {
    ASSERT_LT(waited, 1000) << "the index was not built in 10 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  database->Execute("UPDATE bests SET value = 5000 WHERE board = 'score' AND period = 'all' AND player = " +
                    std::to_string(players[0].id));
  json mine = Body(Call("GET", "/v1/leaderboards/score", "", players[0].token));
  EXPECT_EQ(mine["me"]["rank"], 1);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score"))["entries"][0]["player"], players[0].id);
}

TEST_P(Ranks, AnIndexThatMissedWritesWhileRedisWasAwayIsBuiltAgain) {
  if (database->ranks.empty()) GTEST_SKIP() << "needs a rank index";
  OwnRedis redis;
  ASSERT_TRUE(redis.Start());
  database->ranks = redis.url;
  Start();
  // Kept by the storage's log as long as it lives (its worker may still report after the test's end).
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> all;
  };
  auto lines = std::make_shared<Lines>();
  storage->SetLog([lines](const std::string& line) {
    std::lock_guard lock(lines->mutex);
    lines->all.push_back(line);
  });
  auto logged = [lines](const std::string& part) {
    std::lock_guard lock(lines->mutex);
    return std::count_if(lines->all.begin(), lines->all.end(),
                         [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  BuildIndex({"all", utc::Day(Day1)});
  enum { Ann, Bo, Cy, Di };
  for (const Run& run : {Run{Ann, 500, 3, Day1}, Run{Bo, 400, 2, Day1 + 1000}, Run{Cy, 300, 1, Day1 + 2000}})
    ASSERT_NO_FATAL_FAILURE(Upload(run));
  ExpectBoards(Day1 + 3000);

  // Redis goes away: uploads and reads go on from the database.
  redis.Kill();
  for (const Run& run : {Run{Cy, 900, 5, Day1 + 4000}, Run{Di, 450, 4, Day1 + 5000}})
    ASSERT_NO_FATAL_FAILURE(Upload(run));
  ExpectBoards(Day1 + 6000);
  EXPECT_EQ(logged("until Redis answers"), 1) << "one line for the outage, whatever the requests";

  // It comes back with the index it had, built but without those runs: the boards are built again before
  // reads trust it.
  ASSERT_TRUE(redis.Start());
  auto* ranked = dynamic_cast<RankedStorage*>(storage.get());
  ASSERT_NE(ranked, nullptr);
  for (int waited = 0;; ++waited) {
    bool built = true;
    for (const char* board : {"score", "level"})
      for (const std::string& period : {std::string("all"), utc::Day(Day1)})
        built = built && ranked->Built(board, period);
    if (built) break;
    ASSERT_LT(waited, 1000) << "the index was not built again in 10 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ExpectBoards(Day1 + 6000);
  EXPECT_EQ(logged("until Redis answers"), 1);
  EXPECT_EQ(logged("Redis answers again"), 1);
}

// Ranks summed from the count tables agree with counting, for values and times on either side of every
// kind of bucket edge (ties, negative and the largest values included): in a database made by an earlier
// server whose bests the upgrade counts, then as bests rise across buckets, move to an earlier time within
// their value, and leave with a banned player.
TEST_P(Ranks, CountedRanksAgreeAcrossBucketEdgesAfterAnUpgradeAndEveryChange) {
  if (!database->ranks.empty()) GTEST_SKIP() << "the rank index counts nothing";
  const std::int64_t T = Day1;
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::int64_t, std::int64_t> bests[] = {
      {0, T},         {15, T},        {16, T},      {16, T},          {16, T + 15},    {16, T + 16},
      {17, T + 256},  {255, T},       {256, T},     {257, T + 65536}, {4095, T + 255}, {4096, T + 4096},
      {1LL << 32, T}, {1LL << 40, T}, {big, T + 1}, {big, T},         {-1, T},         {-17, T + 16}};
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < std::size(bests); ++i)
    ids.push_back(storage
                      ->SignIn({"device-buckets-" + std::to_string(i), std::nullopt, "Frog " + std::to_string(i),
                                "token-buckets-" + std::to_string(i)})
                      .player);
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> model; // player: value, time
  auto expectRanks = [&](const std::string& when) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> order; // -value, time, player
    for (auto& [player, best] : model) order.push_back({-best.first, best.second, player});
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::int64_t player = std::get<2>(order[i]);
      BoardPage page = storage->ReadBoard({"score", "all", 3, player, true});
      ASSERT_TRUE(page.me) << when << " player " << player;
      EXPECT_EQ(page.me->rank, std::int64_t(i) + 1) << when << " value " << model[player].first;
    }
  };

  // A database of the earlier schema: no count tables (nor what came after them), bests written by the
  // earlier server.
  bool sqlite = database->url.rfind("sqlite:", 0) == 0;
  database->Execute(std::string(sqlite ? "DROP TRIGGER bests_counted_in; DROP TRIGGER bests_counted_out; DROP TRIGGER "
                                         "bests_counted_moved; DROP TABLE rank_levels; "
                                       : "DROP TRIGGER bests_counted ON bests; DROP FUNCTION count_bests(); ") +
                    "DROP TABLE best_counts; DROP TABLE tie_counts; DROP TABLE limit_buckets; DROP TABLE limit_events; "
                    "DELETE FROM schema_version WHERE version >= 11");
  std::string insert;
  for (std::size_t i = 0; i < std::size(bests); ++i) {
    insert += "INSERT INTO bests (board, period, player, value, time) VALUES ('score', 'all', " +
              std::to_string(ids[i]) + ", " + std::to_string(bests[i].first) + ", " + std::to_string(bests[i].second) +
              ");";
    model[ids[i]] = bests[i];
  }
  database->Execute(insert);
  Start();
  ASSERT_NO_FATAL_FAILURE(expectRanks("after the upgrade"));

  // value: raised to (a player's new best), time: the run's (earlier than its best's: the same value
  // moves to the earlier time)
  const struct {
    std::size_t who;
    std::int64_t value, time;
  } raises[] = {{0, 4096, T + 1}, {1, 1LL << 40, T - 1}, {5, 16, T - 16},
                {8, 255, T},      {16, big, T - 1},      {17, 17, T + 300}};
  for (const auto& raise : raises) {
    RunRecord run;
    run.player = ids[raise.who];
    run.replayKey = "bucket-run-" + std::to_string(raise.who);
    run.documentsHash = "documents";
    run.score = raise.value;
    run.day = utc::Day(raise.time);
    run.now = raise.time;
    storage->RecordRun(run);
    auto& best = model[ids[raise.who]];
    if (raise.value > best.first || (raise.value == best.first && raise.time < best.second))
      best = {raise.value, raise.time};
  }
  ASSERT_NO_FATAL_FAILURE(expectRanks("after the raises"));
  for (std::size_t who : {2, 14, 16}) {
    ASSERT_TRUE(storage->SetBanned(ids[who], true, T));
    model.erase(ids[who]);
  }
  ASSERT_NO_FATAL_FAILURE(expectRanks("after the bans"));
  // PostgreSQL deletes the buckets that emptied (SQLite keeps them, counting no one, until recompute-bests).
  if (!sqlite)
    database->Execute("DO $$ BEGIN IF EXISTS (SELECT 1 FROM best_counts WHERE players = 0) OR EXISTS (SELECT 1 FROM "
                      "tie_counts WHERE players = 0) THEN RAISE EXCEPTION 'emptied buckets kept'; END IF; END $$");
}

INSTANTIATE_TEST_SUITE_P(Engines, Ranks, ::testing::Values("sqlite", "postgresql", "sqlite+redis", "postgresql+redis"),
                         EngineName);

} // namespace pondle::server::testing
