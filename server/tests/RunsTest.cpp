#include "ServerFixture.h"
#include <future>

namespace pondle::server::testing {

using Runs = ServerTest;

TEST_P(Runs, TheBoardsRankWhatTheServerComputedAndEachPlayersBest) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy");
  struct Upload {
    Player* who;
    int score, level;
  };
  // Bo's lower second score keeps his best; Cy ties Ann's score later, so she ranks after Ann.
  const Upload uploads[] = {{&ann, 500, 3}, {&bo, 900, 2}, {&bo, 100, 5}, {&cy, 500, 4}};
  int seed = 0;
  for (const Upload& u : uploads) {
    now += 1000;
    Response r = Call("POST", "/v1/runs", Ticketed(Replay(u.score, u.level, ++seed), *u.who).dump(), u.who->token);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Body(r)["score"], u.score);
  }
  json board = Body(Call("GET", "/v1/leaderboards/score", "", cy.token));
  ASSERT_EQ(board["entries"].size(), 3u);
  std::vector<std::string> names;
  for (const json& e : board["entries"]) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Bo", "Ann", "Cy"}));
  EXPECT_EQ(board["entries"][0]["score"], 900);
  EXPECT_EQ(board["entries"][2]["rank"], 3);
  EXPECT_EQ(board["me"]["rank"], 3);
  EXPECT_EQ(board["me"]["score"], 500);

  json levels = Body(Call("GET", "/v1/leaderboards/level?limit=2", "", ""));
  ASSERT_EQ(levels["entries"].size(), 2u);
  EXPECT_EQ(levels["entries"][0]["name"], "Bo"); // level 5 from his lower-scoring run
  EXPECT_EQ(levels["entries"][0]["score"], 5);
  EXPECT_TRUE(levels["me"].is_null());
}

TEST_P(Runs, TheDayBoardStartsAfreshAtUtcMidnight) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(800, 4, 1), ann).dump(), ann.token).status, 200);
  now += 24 * 3600 * 1000;
  Response r = Call("POST", "/v1/runs", Ticketed(Replay(300, 2, 2), bo).dump(), bo.token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(Body(r)["ranks"]["score"], 2);
  EXPECT_EQ(Body(r)["ranksToday"]["score"], 1);
  json today = Body(Call("GET", "/v1/leaderboards/score?period=day", "", ann.token));
  ASSERT_EQ(today["entries"].size(), 1u);
  EXPECT_EQ(today["entries"][0]["name"], "Bo");
  EXPECT_TRUE(today["me"].is_null()); // Ann played only yesterday
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score?period=all"))["entries"].size(), 2u);
}

TEST_P(Runs, AroundMeCentresThePageOnThePlayer) {
  settings.burst_per_address = 1000;
  Start();
  std::vector<Player> players;
  for (int i = 0; i < 12; ++i) {
    players.push_back(SignIn("device-around-" + std::to_string(1000 + i)));
    ASSERT_EQ(
        Call("POST", "/v1/runs", Ticketed(Replay(100 * (i + 1), 1, i), players.back()).dump(), players.back().token)
            .status,
        200);
  }
  // players[3] scored 400: rank 9 of 12.
  json page = Body(Call("GET", "/v1/leaderboards/score?around=me&limit=5", "", players[3].token));
  ASSERT_EQ(page["entries"].size(), 5u);
  EXPECT_EQ(page["entries"][0]["rank"], 7);
  EXPECT_EQ(page["entries"][2]["score"], 400);
  EXPECT_EQ(page["me"]["rank"], 9);
}

TEST_P(Runs, AForgedOrRepeatedRunNeverChangesABoard) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  json honest = Ticketed(Replay(400, 2, 1), ann);
  json edited = Replay(999999, 9, 2);
  edited["plays"] = {{"score", 120}, {"level", 1}, {"steps", 10}, {"ticks", 600}};
  json failing = Replay(500, 3, 3);
  failing["fails"] = "checkpoint at tick 120 differs";
  json foreign = Replay(500, 3, 4);
  foreign["documents"]["config"]["initial_step"] = 100000;
  json tooLong = Replay(500, 3, 5);
  tooLong["ticks"] = settings.tick_cap + 1;
  std::string truncated = honest.dump().substr(0, 200);

  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {edited.dump(), 422},  {failing.dump(), 422}, {foreign.dump(), 422},
      {tooLong.dump(), 413}, {truncated, 422},      {"", 422},
      {honest.dump(), 200},  {honest.dump(), 409},  {honest.dump(1), 409}}; // the same replay laid out differently
  for (const Case& c : cases) {
    now += 120 * 1000; // refused replays slow a player down: these are spread out
    Response r = Call("POST", "/v1/runs", c.body, ann.token);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 60) << " -> " << r.body;
    EXPECT_TRUE(Body(r).contains(r.status == 200 ? "score" : "error"));
  }
  EXPECT_EQ(verifier.played, 3); // the edited, the failing and the honest one; the rest are refused unplayed
  json board = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["score"], 400);
  // Another player uploading the same game gets nothing for it, and the owner's answer stays 409.
  Player bo = SignIn("device-bo-01234567", "Bo");
  EXPECT_EQ(Call("POST", "/v1/runs", honest.dump(), bo.token).status, 403);
}

// A game recorded by another version of the game is not played: the answer names both versions, apart from a
// replay that does not verify, so the client can offer an update.
TEST_P(Runs, ARunOfAnotherVersionIsRefusedNamingTheVersions) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  json older = Replay(400, 2, 1);
  older["game"] = "0.9.0";
  Response r = Call("POST", "/v1/runs", older.dump(), ann.token);
  EXPECT_EQ(r.status, 422);
  json body = Body(r);
  EXPECT_EQ(body["code"], "other_version");
  EXPECT_EQ(body["gameVersion"], verifier.GameVersion());
  EXPECT_NE(body["error"].get<std::string>().find("\"0.9.0\""), std::string::npos) << r.body;
  EXPECT_EQ(body["error"].get<std::string>().find("does not verify"), std::string::npos) << r.body;
  EXPECT_EQ(verifier.played, 0);
  older.erase("game");
  EXPECT_EQ(Call("POST", "/v1/runs", older.dump(), ann.token).status, 200);
}

TEST_P(Runs, AFullVerificationQueueRefusesUploadsButNotReads) {
  settings.verify_workers = 1;
  settings.verify_queue = 1;
  // Uploads waiting for their verification keep no storage connection: two of them would hold all.
  settings.pool_size = 2;
  settings.pool_wait_ms = 300;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy");
  verifier.Hold();
  auto first =
      std::async(std::launch::async, [&] { return Call("POST", "/v1/runs", Replay(1, 1, 1).dump(), ann.token); });
  verifier.WaitPlaying(1);
  // One verification at a time for each player: Ann's next run waits for her first.
  Response again = Call("POST", "/v1/runs", Replay(4, 1, 4).dump(), ann.token);
  EXPECT_EQ(again.status, 429) << again.body;
  auto second =
      std::async(std::launch::async, [&] { return Call("POST", "/v1/runs", Replay(2, 1, 2).dump(), bo.token); });
  // Once the second waits in the queue, a third cannot join it.
  while (pool->Waiting() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Response third = Call("POST", "/v1/runs", Replay(3, 1, 3).dump(), cy.token);
  EXPECT_EQ(third.status, 503) << third.body;
  EXPECT_FALSE(third.headers.empty());
  EXPECT_EQ(Call("GET", "/v1/leaderboards/score", "", ann.token).status, 200);
  verifier.Release();
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(second.get().status, 200);
  EXPECT_EQ(Call("POST", "/v1/runs", Replay(3, 1, 3).dump(), cy.token).status, 200);
}

TEST_P(Runs, ParallelUploadsOfOnePlayerKeepTheHighestBest) {
  settings.burst_per_token = settings.burst_per_address = 1000;
  settings.rate_per_token = settings.rate_per_address = 1e6; // the retries below are no flood
  settings.verify_workers = 4;
  settings.verify_queue = 64;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann");
  std::vector<json> replays;
  for (int i = 1; i <= 40; ++i) replays.push_back(Ticketed(Replay(i * 10, i % 7, i), ann));
  // One verification at a time for a player: the others are told to come back (429) until theirs is taken.
  std::vector<std::future<Response>> uploads;
  for (int i = 0; i < 40; ++i)
    uploads.push_back(std::async(std::launch::async, [&, i] {
      auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (;;) {
        Response r = Call("POST", "/v1/runs", replays[std::size_t(i)].dump(), ann.token);
        if (r.status != 429 || std::chrono::steady_clock::now() > giveUp) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }));
  for (auto& u : uploads) EXPECT_EQ(u.get().status, 200);
  json scores = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  json levels = Body(Call("GET", "/v1/leaderboards/level", "", ann.token));
  ASSERT_EQ(scores["entries"].size(), 1u);
  EXPECT_EQ(scores["me"]["score"], 400);
  EXPECT_EQ(levels["me"]["score"], 6);
}

TEST_P(Runs, BoardQueriesAreChecked) {
  const std::pair<std::string, int> cases[] = {
      {"/v1/leaderboards/score?limit=0", 400},
      {"/v1/leaderboards/score?limit=101", 400},
      {"/v1/leaderboards/score?limit=abc", 400},
      {"/v1/leaderboards/score?limit=100", 200},
      {"/v1/leaderboards/score?period=week", 400},
      {"/v1/leaderboards/score?around=you", 400},
      {"/v1/leaderboards/coins", 404},
      {"/v1/leaderboards/level?period=day", 200},
      {"/v1/leaderboards/daily?day=2026-12-23", 200},
      {"/v1/leaderboards/daily", 200},
      {"/v1/leaderboards/daily?day=2026-02-30", 400},
      {"/v1/leaderboards/daily?day=yesterday", 400},
  };
  for (const auto& [target, status] : cases) EXPECT_EQ(Call("GET", target).status, status) << target;
}

INSTANTIATE_TEST_SUITE_P(Engines, Runs, ::testing::Values("sqlite", "postgresql", "sqlite+redis", "postgresql+redis"),
                         EngineName);

} // namespace pondle::server::testing
