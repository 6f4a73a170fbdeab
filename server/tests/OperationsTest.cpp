/*
 * Checks what running the server depends on, from metrics and the request log to quotas, bans, run
 * removal and replay retention. The server tests send requests through Call and step in on the
 * operator's side through storage, for example to ban a player or remove a run, then look at what
 * either side shows. They share the fixture's settings, storage and clock: a test that changes
 * settings calls Start() next and signs players in after that, and it lets time pass by moving
 * now. The request log tests need no server and write a JsonLog into a string stream.
 */
#include "Metrics.h"
#include "RequestLog.h"
#include "ServerFixture.h"
#include "Validation.h"
#include <algorithm>
#include <sstream>
#include <thread>
#include <zlib.h>

namespace pondle::server::testing {

using Operations = ServerTest;

TEST_P(Operations, HealthAnswersWhenTheStorageDoes) {
  Response r = Call("GET", "/v1/health");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["status"], "ok");
  EXPECT_EQ(r.route, "/v1/health");
}

// The two sign-ins use up the address's burst of 2, so the third sign-in, for a new device, is the
// one answered 429. Four uploads then each end differently, and every outcome must show up under
// its own series.
TEST_P(Operations, MetricsCountRunsRefusalsAndRateLimits) {
  settings.burst_signin_per_address = 2;
  Start();
  Player ann = SignIn("device-ann-0123456"), bo = SignIn("device-bo-01234567");
  // dump() and dump(1) differ only in whitespace, so the second upload has other bytes but the
  // same content. The 409 shows that a duplicate is recognised by the game and not by the text
  // sent.
  ASSERT_EQ(Call("POST", "/v1/runs", Replay(500, 3, 1).dump(), ann.token).status, 200);
  ASSERT_EQ(Call("POST", "/v1/runs", Replay(500, 3, 1).dump(1), ann.token).status, 409); // the same game
  json lying = Replay(900, 3, 2);
  // The replay claims 900 points but its plays give 100, so it can be read and played and is
  // refused only for its result. The `{}` after it gets the same 422 but counts as unreadable.
  lying["plays"] = {{"score", 100}, {"level", 3}, {"steps", 10}, {"ticks", 600}};
  ASSERT_EQ(Call("POST", "/v1/runs", lying.dump(), bo.token).status, 422);
  ASSERT_EQ(Call("POST", "/v1/runs", "{}", bo.token).status, 422);
  ASSERT_EQ(Call("POST", "/v1/players", json{{"device", Key("device-cy-01234567")}}.dump()).status, 429);

  Response page = Call("GET", "/metrics");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType.rfind("text/plain", 0), 0u);
  EXPECT_EQ(Series(page.body, "pondle_runs_accepted_total"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"duplicate\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"result_differs\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"unreadable\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_rate_limited_total{scope=\"signin\"}"), 1);
  // Of the four uploads, the accepted run and the one with the wrong result were played; the
  // duplicate and the unreadable body were turned away without a play, so the count is 2.
  EXPECT_EQ(Series(page.body, "pondle_verify_play_seconds_count"), 2);
  EXPECT_EQ(Series(page.body, "pondle_verify_queue_depth"), 0);
  EXPECT_GE(Series(page.body, "pondle_storage_pool_wait_seconds_count"), 1);
}

// Waiting for a pooled connection is a turn in a queue: a request takes its turn once, however many
// storage calls it makes (a board read with `me`: the token, then the page and the standing).
TEST_P(Operations, ARequestWaitsForAStorageConnectionOnce) {
  Player ann = SignIn("device-ann-0123456");
  // The counter is the whole process's and the sign-in may have raised it already, so only the
  // growth from here on is compared: two requests, two waits, with the 404 counted like the 200.
  std::uint64_t before = PoolMetrics::Process().wait.Count();
  ASSERT_EQ(Call("GET", "/v1/leaderboards/score?around=me", "", ann.token).status, 200);
  ASSERT_EQ(Call("GET", "/v1/saves/slot-1", "", ann.token).status, 404);
  EXPECT_EQ(PoolMetrics::Process().wait.Count() - before, 2u);
}

// The route is the pattern and not the path the client sent, so /v1/saves/slot-1 is reported as
// /v1/saves/{name}, and paths that fit no pattern share the one name "unmatched". The player is
// filled in only when the token is a valid one.
TEST_P(Operations, ResponsesNameTheRouteAndThePlayerForTheLog) {
  Player ann = SignIn("device-ann-0123456");
  struct Case {
    const char* method;
    std::string target, token, route;
    std::optional<std::int64_t> player;
  } cases[] = {
      {"GET", "/v1/saves/slot-1", ann.token, "/v1/saves/{name}", ann.id},
      {"GET", "/v1/leaderboards/score", "", "/v1/leaderboards/{board}", std::nullopt},
      {"GET", "/v1/config/level.json", "", "/v1/config/{key}.json", std::nullopt},
      {"GET", "/v1/saves/slot-1", "not-a-token", "/v1/saves/{name}", std::nullopt},
      {"PUT", "/v1/players/me", ann.token, "/v1/players/me", ann.id},
      {"POST", "/v1/players/me/transfer", ann.token, "/v1/players/me/transfer", ann.id},
      {"POST", "/v1/players/claim", "", "/v1/players/claim", std::nullopt},
      {"GET", "/v1/no-such-thing", "", "unmatched", std::nullopt},
      {"GET", "/v1/saves/a/b/c/d", "", "unmatched", std::nullopt},
      {"GET", "/secret/../etc", "", "unmatched", std::nullopt},
  };
  // Statuses are left unchecked on purpose: the bodies are empty and some requests are refused or
  // find nothing, yet route and player must be set on those responses too.
  for (const Case& c : cases) {
    Response r = Call(c.method, c.target, "", c.token);
    EXPECT_EQ(r.route, c.route) << c.target;
    EXPECT_EQ(r.player, c.player) << c.target;
  }
  // A sign-in carries no token, so its player can only come from the account it has just created.
  Response signIn = Call("POST", "/v1/players", json{{"device", Key("device-bo-01234567")}}.dump());
  EXPECT_EQ(signIn.player, Body(signIn)["player"].get<std::int64_t>());
}

TEST_P(Operations, SavesAreCappedByCountAndBytesPerPlayer) {
  settings.saves_per_player = 2;
  settings.save_total_bytes_per_player = 120;
  Start();
  Player ann = SignIn("device-ann-0123456");
  // The quota counts decoded bytes. Two saves of 60 bytes are 160 characters of base64, which
  // would not fit in 120, yet they are accepted below.
  auto save = [&](const std::string& name, std::size_t bytes) {
    json body{{"baseVersion", 0}, {"bytes", crypto::Base64Encode(std::string(bytes, 'x'))}, {"playedMinutes", 1}};
    return Call("PUT", "/v1/saves/" + name, body.dump(), ann.token).status;
  };
  EXPECT_EQ(save("one", 60), 200);
  EXPECT_EQ(save("two", 30), 200);
  // Bytes alone would allow this one, 60 + 30 + 3 = 93 of 120, so the 403 comes from the cap on
  // the number of saves.
  EXPECT_EQ(save("three", 3), 403); // a third name
  EXPECT_EQ(save("two", 60), 200);  // rewriting one of the two: 120 bytes in all
  EXPECT_EQ(save("two", 63), 413);  // 123 bytes in all
  // Version 1 was the 30 bytes and version 2 the 60; the refused write of 63 bytes must not have
  // advanced it.
  EXPECT_EQ(Body(Call("GET", "/v1/saves/two", "", ann.token))["version"], 2);
  Player bo = SignIn("device-bo-01234567"); // the quotas are each player's own
  EXPECT_EQ(Call("PUT", "/v1/saves/one",
                 json{{"baseVersion", 0}, {"bytes", crypto::Base64Encode("hi")}, {"playedMinutes", 1}}.dump(), bo.token)
                .status,
            200);
}

// Only sign-ins that create a player use up the cap. The third new device is refused at the first
// address but created from another one, so the refusal left nothing behind that ties up the
// device.
TEST_P(Operations, NewPlayersPerAddressAreCappedForAnHour) {
  settings.new_players_per_address_hour = 2;
  Start();
  auto signIn = [&](const std::string& device, const std::string& address) {
    return Call("POST", "/v1/players", json{{"device", Key(device)}}.dump(), "", address);
  };
  EXPECT_EQ(signIn("device-one-0123456", "192.0.2.7").status, 201);
  EXPECT_EQ(signIn("device-two-0123456", "192.0.2.7").status, 201);
  Response refused = signIn("device-three-012345", "192.0.2.7");
  EXPECT_EQ(refused.status, 429);
  EXPECT_FALSE(refused.headers.empty());
  EXPECT_EQ(signIn("device-one-0123456", "192.0.2.7").status, 200); // a known device still signs in
  EXPECT_EQ(signIn("device-three-012345", "192.0.2.8").status, 201);
  // The clock counts milliseconds, so this is exactly one hour; at that point the first two
  // players no longer count against the address.
  now += 3600 * 1000;
  EXPECT_EQ(signIn("device-four-012345", "192.0.2.7").status, 201);
}

TEST_P(Operations, ABannedPlayerLeavesTheBoardsAndComesBackWhenUnbanned) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(900, 4, 1), ann).dump(), ann.token).status, 200);
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(500, 3, 2), bo).dump(), bo.token).status, 200);
  // The page is kept whole so that the board after the unban can be compared with it in full:
  // names, ranks, scores and times.
  json before = Body(Call("GET", "/v1/leaderboards/score"));

  ASSERT_TRUE(storage->SetBanned(ann.id, true, now));
  // Ann led by score and by level, so her bests have to go from both boards, and from the day's
  // board as well as the all-time one.
  for (const char* board : {"/v1/leaderboards/score", "/v1/leaderboards/level", "/v1/leaderboards/score?period=day"}) {
    json page = Body(Call("GET", board));
    ASSERT_EQ(page["entries"].size(), 1u) << board;
    EXPECT_EQ(page["entries"][0]["name"], "Bo");
  }
  // Its tokens stop: its uploads and reads are refused for good (a 401 would have its client sign in again).
  EXPECT_EQ(Call("POST", "/v1/runs", Replay(950, 4, 3).dump(), ann.token).status, 403);
  json save{{"baseVersion", 0}, {"bytes", "aGk="}, {"playedMinutes", 1}};
  EXPECT_EQ(Call("PUT", "/v1/saves/slot", save.dump(), ann.token).status, 403);
  EXPECT_EQ(Call("GET", "/v1/saves/slot", "", ann.token).status, 403);
  EXPECT_EQ(Call("GET", "/v1/leaderboards/score?around=me", "", ann.token).status, 403);
  // A token that belongs to nobody still gets 401. The server therefore has to recognise a banned
  // player's token to be able to answer 403 for it.
  EXPECT_EQ(Call("GET", "/v1/saves/slot", "", "not-a-token-of-anyone").status, 401);
  // Signing in again with the known device must not be a way around the ban: it is refused, and
  // the answer holds no token.
  Response again = Call("POST", "/v1/players", json{{"device", Key("device-ann-0123456")}}.dump());
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(again.body.find("token"), std::string::npos);
  EXPECT_TRUE(storage->Player(ann.id)->player.banned);
  EXPECT_EQ(Call("GET", "/v1/saves/slot", "", bo.token).status, 404); // others go on

  // Lifting the ban restores the bests but not the tokens. The old token now gets 401 in place of
  // 403, which sends the client to sign in again, and the known device then gets 200.
  ASSERT_TRUE(storage->SetBanned(ann.id, false, now));
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score")), before);      // the same bests at the same times
  EXPECT_EQ(Call("GET", "/v1/saves/slot", "", ann.token).status, 401); // the old tokens stay revoked
  EXPECT_EQ(Call("POST", "/v1/players", json{{"device", Key("device-ann-0123456")}}.dump()).status, 200);
  EXPECT_FALSE(storage->SetBanned(424242, true, now));
}

// The first run holds the level best (5 against 2) and the second the score best (900 against
// 500). Removing the second must bring the score board back to the first run while the level board
// stays as it was.
TEST_P(Operations, RemovingARunRecomputesItsPlayersBests) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(500, 5, 1), ann).dump(), ann.token).status, 200);
  // Kept because the score that returns to the board must carry the time of the run that made it,
  // not the time of the removal.
  std::int64_t first = now;
  now += 60000;
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(900, 2, 2), ann).dump(), ann.token).status, 200);
  std::optional<PlayerDetail> detail = storage->Player(ann.id);
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->runs.size(), 2u);
  EXPECT_GT(detail->runs[1].replayBytes, 0);
  json everything = Body(Call("GET", "/v1/leaderboards/score"));
  // Recomputing when nothing has been removed must leave the board as it is; with one player on
  // it, the call returns 1.
  EXPECT_EQ(storage->RecomputeBests(), 1);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score")), everything);

  // The removal returns the id of the player whose run it was. The same key a second time finds no
  // run and returns nothing.
  EXPECT_EQ(storage->RemoveRun(detail->runs[1].replayKey), ann.id);
  EXPECT_FALSE(storage->RemoveRun(detail->runs[1].replayKey));
  for (const char* board : {"/v1/leaderboards/score", "/v1/leaderboards/score?period=day"}) {
    json page = Body(Call("GET", board));
    ASSERT_EQ(page["entries"].size(), 1u);
    EXPECT_EQ(page["entries"][0]["score"], 500) << board;
    EXPECT_EQ(page["entries"][0]["time"], utc::Iso8601(first)) << board;
  }
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/level"))["entries"][0]["score"], 5);
  EXPECT_EQ(storage->Player(ann.id)->runs.size(), 1u);
}

TEST_P(Operations, ReplaysAreKeptCompressedAndDroppedAfterTheRetentionUnlessTheyHoldABest) {
  // The clock is moved by 31 days further down, one more than is kept. That is 2,678,400,000 ms,
  // too large for a 32-bit int, hence the LL in the sum.
  settings.replay_retention_days = 30;
  Start();
  Player ann = SignIn("device-ann-0123456");
  // The 900 run also has the higher level, 4 against 1, so the lower run holds no best on either
  // board and nothing protects its replay. Both texts are kept to compare with what storage gives
  // back.
  std::string best = Ticketed(Replay(900, 4, 1), ann).dump(), lower = Ticketed(Replay(100, 1, 2), ann).dump();
  ASSERT_EQ(Call("POST", "/v1/runs", best, ann.token).status, 200);
  now += 1000;
  ASSERT_EQ(Call("POST", "/v1/runs", lower, ann.token).status, 200);
  std::vector<KeptReplay> kept = storage->Replays(0, "", 10);
  ASSERT_EQ(kept.size(), 2u);
  for (const KeptReplay& k : kept) {
    std::string text(1 << 16, '\0');
    // uncompress takes the room in the buffer through size and returns the length it wrote there.
    // A text longer than the 64 KiB would fail with Z_BUF_ERROR instead of Z_OK.
    uLongf size = uLongf(text.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                         reinterpret_cast<const Bytef*>(k.compressed.data()), uLong(k.compressed.size())),
              Z_OK);
    text.resize(size);
    EXPECT_EQ(text, k.run.score == 900 ? best : lower);
    EXPECT_LT(k.compressed.size(), text.size());
  }
  // Thirty-one days on, the next accepted run drops the lower run's replay; the best's stays.
  now += 31LL * 24 * 3600 * 1000;
  Player bo = SignIn("device-bo-01234567");
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(300, 2, 3), bo).dump(), bo.token).status, 200);
  std::vector<std::int64_t> scores;
  for (const KeptReplay& k : storage->Replays(0, "", 10)) scores.push_back(k.run.score);
  std::sort(scores.begin(), scores.end());
  EXPECT_EQ(scores, (std::vector<std::int64_t>{300, 900}));
  // Bo's run was recorded at this very time and is still returned, so the lower bound is
  // inclusive.
  EXPECT_EQ(storage->Replays(now, "", 10).size(), 1u); // --since
}

TEST_P(Operations, PlayersAreListedAndRenamed) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Annabel");
  SignIn("device-cy-01234567", "Cy");
  std::vector<std::string> names;
  // The search ignores case, as "ANN" finds both Ann and Annabel, and Cy is left out.
  for (const PlayerSummary& p : storage->Players("ANN", 10)) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Annabel"}));
  EXPECT_EQ(storage->Players("", 2).size(), 2u);
  EXPECT_EQ(storage->Players("%", 10).size(), 0u); // plain text, no pattern
  EXPECT_TRUE(storage->Rename(bo.id, "Bo"));
  EXPECT_EQ(storage->Player(bo.id)->player.name, "Bo");
  // For an id that no player has, Rename returns false and Player returns nothing.
  EXPECT_FALSE(storage->Rename(424242, "Nobody"));
  EXPECT_FALSE(storage->Player(424242));
  EXPECT_EQ(storage->Player(ann.id)->saves.size(), 0u);
}

// The request line is written field by field; whatever a client put in its method, every line is one
// JSON object with the fields as they were (invalid UTF-8 replaced), and milliseconds stay a decimal.
TEST(RequestLog, EveryLineIsOneJsonObjectWithItsFields) {
  // The methods cover JSON escapes, valid UTF-8, invalid bytes and length: each of the two bad
  // bytes becomes one U+FFFD (EF BF BD), and 40 characters are cut to 16. Seconds become
  // milliseconds with at most three decimals here, so 0.0001234 s is logged as 0.123, while whole
  // values keep their ".0".
  const struct {
    std::string method, id, peer;
    double seconds;
    std::optional<std::int64_t> player;
    std::string loggedMethod, loggedMs;
  } cases[] = {
      {"GET", "r-1", "", 0.012, std::nullopt, "GET", "12.0"},
      {"PUT", "r-2", "10.0.0.9", 0.0001234, 42, "PUT", "0.123"},
      {"GE\"T\\\n\x01", "r-3", "", 1.5, 7, "GE\"T\\\n\x01", "1500.0"},
      {"G\xc3\xa9T", "r-4", "", 0.0, std::nullopt, "G\xc3\xa9T", "0.0"},
      {"G\xff\xfeT", "r-5", "", 0.0025, std::nullopt, "G\xef\xbf\xbd\xef\xbf\xbdT", "2.5"},
      {std::string(40, 'M'), "r-6", "", 0.001, std::nullopt, std::string(16, 'M'), "1.0"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    JsonLog log(out, LogLevel::info);
    log.Request({1798000000000, c.id, c.method, "/v1/saves/{name}", 200, c.seconds, c.player, "127.0.0.1", c.peer});
    std::string line = out.str();
    // One of the methods contains a line feed; written unescaped, it would split the entry in two.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    json parsed = json::parse(line);
    EXPECT_EQ(parsed["time"], "2026-12-23T04:26:40.000Z") << line;
    EXPECT_EQ(parsed["level"], "info");
    EXPECT_EQ(parsed["event"], "request");
    EXPECT_EQ(parsed["id"], c.id);
    EXPECT_EQ(parsed["method"], c.loggedMethod) << line;
    EXPECT_EQ(parsed["route"], "/v1/saves/{name}");
    EXPECT_EQ(parsed["status"], 200);
    EXPECT_EQ(parsed["address"], "127.0.0.1");
    // This looks at the raw text because 12 and 12.0 compare equal once parsed. The comma after
    // the number makes sure that no further digits follow.
    EXPECT_NE(line.find("\"ms\":" + c.loggedMs + ","), std::string::npos) << line;
    EXPECT_EQ(parsed.contains("peer"), !c.peer.empty()) << line;
    if (!c.peer.empty()) {
      EXPECT_EQ(parsed["peer"], c.peer);
    }
    EXPECT_EQ(parsed.contains("player"), c.player.has_value()) << line;
    if (c.player) {
      EXPECT_EQ(parsed["player"], *c.player);
    }
  }
}

// Gathered request lines from many threads all reach the log by the time it goes, each whole, and a line
// written at once (a warning) comes after the request lines its thread logged before it.
TEST(RequestLog, GatheredLinesAreWrittenWholeInTheirOrderAndAllByTheEnd) {
  constexpr int Threads = 4, Each = 500;
  std::ostringstream out;
  {
    // With an interval, request lines are gathered before they are written; 2 ms is short enough
    // for writes to happen while threads are still logging. The enclosing block ends the log's
    // life before out is read, so lines still held back must be written by its destructor.
    JsonLog log(out, LogLevel::info, std::chrono::milliseconds(2));
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&log, t] {
        for (int n = 0; n < Each; ++n) {
          std::string id = std::to_string(t) + "-" + std::to_string(n);
          log.Request({1798000000000, id, "GET", "/v1/health", 200, 0.001, std::nullopt, "127.0.0.1", ""});
          if (n % 50 == 49) log.Line(LogLevel::warn, id);
        }
      });
    // The threads use log by reference, so they have to be finished before the block destroys it.
    for (std::thread& thread : threads) thread.join();
  }
  std::istringstream lines(out.str());
  std::vector<int> requests(Threads, 0);
  int warnings = 0;
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions turns a torn line into a discarded value, which is not an object,
    // so the check below fails and prints the line.
    json parsed = json::parse(line, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << line;
    bool request = parsed.contains("event");
    std::string id = request ? parsed["id"].get<std::string>() : parsed["message"].get<std::string>();
    int thread = std::stoi(id.substr(0, id.find('-'))), n = std::stoi(id.substr(id.find('-') + 1));
    if (request) {
      // The counter holds the next n expected from this thread, so a line that is lost, doubled or
      // out of order shows up here.
      EXPECT_EQ(n, requests[std::size_t(thread)]++) << line;
    } else {
      ++warnings;
      // The warning sent after request 49 has to find exactly 50 request lines of its thread
      // before it, no fewer and no more.
      EXPECT_EQ(requests[std::size_t(thread)], n + 1) << "a warning before its thread's request lines: " << line;
    }
  }
  EXPECT_EQ(requests, std::vector<int>(Threads, Each));
  EXPECT_EQ(warnings, Threads * Each / 50);
}

INSTANTIATE_TEST_SUITE_P(Engines, Operations, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
