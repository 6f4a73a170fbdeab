#include "ServerFixture.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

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
      {honest.dump(), 200},  {honest.dump(), 200},  {honest.dump(1), 409}}; // the same text: its answer again;
                                                                            // the same replay laid out differently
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

// A client may name its upload's text and game in headers: a known one is answered from the head alone, as
// its body would have been answered, and an unknown one (or a claim that lies) leaves the body to decide.
TEST_P(Runs, AnUploadKnownByItsHeadersIsAnsweredAsItsBodyWouldBe) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo"),
         cy = SignIn("device-cy-01234567", "Cy");
  json honest = Ticketed(Replay(400, 2, 1), ann);
  ASSERT_EQ(Call("POST", "/v1/runs", honest.dump(), ann.token).status, 200);
  json relabelled = honest; // the same game under another player's ticket: another text
  relabelled["ticket"] = Body(Call("POST", "/v1/games", "{}", cy.token))["ticket"];
  std::string gameKey = std::get<ReadRun>(verifier.Read(honest.dump())).gameKey;
  std::string unknownKey = crypto::Sha256Hex("no such game");
  auto head = [&](const std::string& body, const std::string& key, const Player& who) {
    Request r;
    r.method = "POST";
    r.path = "/v1/runs";
    r.authorization = "Bearer " + who.token;
    r.remoteAddress = "127.0.0.1";
    r.replayDigest = crypto::Sha256Hex(body);
    r.gameKey = key;
    return api->HandleHead(r);
  };
  struct Case {
    const char* what;
    std::string body, key;
    Player who;
    int status; // 0: the body is read
  };
  const Case cases[] = {
      {"the owner's retry", honest.dump(), "", ann, 200},
      {"another player's copy", honest.dump(), "", bo, 403},
      {"the same game relabelled", relabelled.dump(), gameKey, cy, 403},
      {"the owner's game laid out anew", honest.dump(1), gameKey, ann, 409},
      {"a new game", Replay(300, 1, 9).dump(), unknownKey, bo, 0},
      {"a new text without its game", relabelled.dump(), "", cy, 0},
      {"a stranger's token", honest.dump(), "", Player{0, "no-such-token"}, 401},
  };
  for (const Case& c : cases) {
    std::optional<Response> early = head(c.body, c.key, c.who);
    EXPECT_EQ(early ? early->status : 0, c.status) << c.what << ": " << (early ? early->body : "");
    if (!early) continue;
    Response read = Call("POST", "/v1/runs", c.body, c.who.token);
    EXPECT_EQ(early->status, read.status) << c.what;
    EXPECT_EQ(Body(*early), Body(read)) << c.what;
    EXPECT_EQ(early->route, "/v1/runs") << c.what;
  }
  // A header that lies about the game costs only its sender: Cy's new game named as Ann's is refused to Cy,
  // and the same text without the claim is read and taken.
  json cysOwn = Ticketed(Replay(350, 2, 7), cy);
  std::optional<Response> lie = head(cysOwn.dump(), gameKey, cy);
  ASSERT_TRUE(lie);
  EXPECT_EQ(lie->status, 403);
  EXPECT_EQ(Call("POST", "/v1/runs", cysOwn.dump(), cy.token).status, 200);
}

// The limits are charged once for an upload whose head was looked at before its body was read.
TEST_P(Runs, AnUploadReadAfterItsHeadIsChargedOnce) {
  settings.burst_per_token = 3;
  settings.rate_per_token = 0.001;
  Start();
  waitForRuns = false;
  Player ann = SignIn("device-ann-0123456", "Ann");
  std::vector<int> statuses;
  for (int seed = 1; seed <= 4; ++seed) {
    Request r;
    r.method = "POST";
    r.path = "/v1/runs";
    r.authorization = "Bearer " + ann.token;
    r.remoteAddress = "127.0.0.1";
    r.body = Replay(100 + seed, 1, seed).dump();
    r.replayDigest = crypto::Sha256Hex(r.body);
    r.gameKey = crypto::Sha256Hex("unknown game " + std::to_string(seed));
    std::optional<Response> early = api->HandleHead(r);
    statuses.push_back(early ? early->status : api->Handle(r).status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{202, 202, 202, 429}));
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

TEST_P(Runs, UploadsAreAnsweredAtOnceOneAPlayerIsPlayedAtATimeAndAFullQueueRefusesUploadsButNotReads) {
  settings.verify_workers = 2;
  settings.verify_queue = 3;
  Start();
  waitForRuns = false;
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy");
  verifier.Hold();
  json annsFirst = Ticketed(Replay(1, 1, 1), ann);
  Response first = Call("POST", "/v1/runs", annsFirst.dump(), ann.token);
  ASSERT_EQ(first.status, 202) << first.body;
  std::string firstId = Body(first)["run"];
  EXPECT_EQ(Body(first)["result"], "/v1/runs/" + firstId);
  EXPECT_NE(std::find(first.headers.begin(), first.headers.end(),
                      std::pair<std::string, std::string>("Location", "/v1/runs/" + firstId)),
            first.headers.end());
  verifier.WaitPlaying(1);
  Response again = Call("POST", "/v1/runs", Ticketed(Replay(4, 1, 4), ann).dump(), ann.token);
  ASSERT_EQ(again.status, 202) << again.body;
  // Bo's run came after Ann's second, and the free worker plays it: Ann's waits for her first.
  Response second = Call("POST", "/v1/runs", Ticketed(Replay(2, 1, 2), bo).dump(), bo.token);
  ASSERT_EQ(second.status, 202) << second.body;
  verifier.WaitPlaying(2);
  std::string againId = Body(again)["run"];
  EXPECT_EQ(Body(Call("GET", "/v1/runs/" + againId, "", ann.token))["state"], "queued");
  EXPECT_EQ(Body(Call("GET", "/v1/runs/" + firstId, "", ann.token))["state"], "verifying");
  EXPECT_EQ(Call("GET", "/v1/runs/" + firstId, "", bo.token).status, 404); // another player's run
  EXPECT_EQ(Call("GET", "/v1/runs/" + firstId).status, 401);

  // Three wait or play: a fourth cannot join them, and the refusal counts against its sender.
  Response third = Call("POST", "/v1/runs", Replay(3, 1, 3).dump(), cy.token);
  EXPECT_EQ(third.status, 503) << third.body;
  EXPECT_FALSE(third.headers.empty());
  EXPECT_EQ(storage->RefusalsSince(cy.id, 0).count, 1);
  EXPECT_EQ(Call("GET", "/v1/leaderboards/score", "", ann.token).status, 200);
  // The same text again is the same upload, not a new one.
  Response resent = Call("POST", "/v1/runs", annsFirst.dump(), ann.token);
  EXPECT_EQ(resent.status, 202);
  EXPECT_EQ(Body(resent)["run"], firstId);
  verifier.Release();
  for (const Response* r : {&first, &again, &second}) {
    Response answer = WaitForRun(Body(*r)["run"]);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(Body(answer)["ranked"], true) << answer.body;
  }
  waitForRuns = true;
  EXPECT_EQ(Call("POST", "/v1/runs", Replay(3, 1, 3).dump(), cy.token).status, 200);
  Response asked = Call("GET", "/v1/runs/" + firstId, "", ann.token);
  EXPECT_EQ(asked.status, 200);
  EXPECT_EQ(Body(asked)["ranks"]["score"], 1) << asked.body; // the player's place now: her best is her 4
}

TEST_P(Runs, RunsOfAFreshTicketArePlayedFirstAndRunsThatRankNowhereLast) {
  settings.verify_workers = 1;
  Start();
  waitForRuns = false;
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy"), dee = SignIn("device-dee-0123456", "Dee");
  json old = Ticketed(Replay(20, 1, 2), bo); // taken an hour before it is sent
  now += 3600 * 1000;
  verifier.Hold();
  Response first = Call("POST", "/v1/runs", Ticketed(Replay(10, 1, 1), ann).dump(), ann.token);
  verifier.WaitPlaying(1); // the one worker holds Ann's: the others wait in the order they arrive
  std::vector<std::string> ids;
  for (const auto& [replay, who] : {std::pair<json, const Player*>{Replay(30, 1, 3), &cy}, // no ticket: ranks nowhere
                                    {old, &bo},
                                    {Ticketed(Replay(40, 1, 4), dee), &dee}}) {
    Response r = Call("POST", "/v1/runs", replay.dump(), who->token);
    ASSERT_EQ(r.status, 202) << r.body;
    ids.push_back(Body(r)["run"]);
  }
  verifier.Release();
  for (const std::string& id : ids) EXPECT_EQ(WaitForRun(id).status, 200);
  EXPECT_EQ(verifier.PlayedScores(), (std::vector<std::int64_t>{10, 40, 20, 30}));
}

TEST_P(Runs, APlayersVerificationTimeIsSpentBeforeTheQueue) {
  settings.verify_budget_seconds = 2;
  settings.verify_tick_micros = 10; // 200,000 ticks a minute
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  auto claiming = [&](int ticks, int seed) {
    json replay = Replay(100 + seed, 1, seed);
    replay["ticks"] = ticks;
    replay["result"]["ticks"] = ticks;
    return replay;
  };
  struct Case {
    const char* what;
    json replay;
    const Player& who;
    int status;
  };
  const Case cases[] = {
      {"a game longer than the whole budget, alone", claiming(300000, 1), ann, 200},
      {"any game after it within the minute", claiming(600, 2), ann, 429},
      {"another player's game", claiming(150000, 3), bo, 200},
      {"within his budget", claiming(50000, 4), bo, 200},
      {"beyond it", claiming(600, 5), bo, 429},
  };
  for (const Case& c : cases) {
    Response r = Call("POST", "/v1/runs", c.replay.dump(), c.who.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  EXPECT_EQ(verifier.played, 3); // a refused upload is never played
  now += 61 * 1000;
  EXPECT_EQ(Call("POST", "/v1/runs", claiming(600, 2).dump(), ann.token).status, 200);
  EXPECT_EQ(Series(Call("GET", "/metrics").body, "pondle_runs_refused_total{reason=\"over_budget\"}"), 2);
}

TEST_P(Runs, AnUploadWhoseWorkerDiedIsPlayedByAnotherOnceItsLeaseRunsOut) {
  settings.verify_workers = 0; // nothing plays here but the workers below
  Start();
  waitForRuns = false;
  Player ann = SignIn("device-ann-0123456", "Ann");
  Response queued = Call("POST", "/v1/runs", Ticketed(Replay(700, 2, 1), ann).dump(), ann.token);
  ASSERT_EQ(queued.status, 202) << queued.body;
  std::string id = Body(queued)["run"];
  // A worker takes it and dies without an answer.
  ASSERT_TRUE(storage->TakeUpload(now, settings.verify_lease_seconds * 1000, 10).has_value());
  VerifyPool another(
      1, [this](std::int64_t most) { return api->VerifyNext(most); }, std::chrono::milliseconds(10));
  another.WaitIdle();
  EXPECT_EQ(Body(Call("GET", "/v1/runs/" + id, "", ann.token))["state"], "verifying");
  now += settings.verify_lease_seconds * 1000;
  std::uint64_t seen = another.Answered();
  while (another.Answered() == seen) another.WaitAnswered(seen, std::chrono::seconds(1));
  Response answer = Call("GET", "/v1/runs/" + id, "", ann.token);
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(Body(answer)["ranks"]["score"], 1);
  EXPECT_EQ(Series(Call("GET", "/metrics").body, "pondle_verify_lease_expired_total"), 1);
}

TEST_P(Runs, ParallelUploadsOfOnePlayerKeepTheHighestBest) {
  settings.burst_per_token = settings.burst_per_address = 1000;
  settings.rate_per_token = settings.rate_per_address = 1e6; // the retries below are no flood
  settings.verify_workers = 4;
  settings.verify_queue = 64;
  settings.tickets_unused_kept = settings.tickets_unused_per_day = 40; // forty tickets taken at once, all played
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

// Boards are read only for the game's days (the first player's to tomorrow), and a read makes no key in the
// rank index: a flood of reads of any day costs nothing kept.
TEST_P(Runs, BoardQueriesAreChecked) {
  SignIn("first-player"); // the game's first day: 2026-12-23
  now += 3 * 24 * 3600 * 1000;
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
      {"/v1/leaderboards/daily?day=2026-12-27", 200}, // tomorrow
      {"/v1/leaderboards/daily", 200},
      {"/v1/leaderboards/daily?day=2026-12-22", 400},
      {"/v1/leaderboards/daily?day=2026-12-28", 400},
      {"/v1/leaderboards/daily?day=0000-01-01", 400},
      {"/v1/leaderboards/daily?day=9999-12-31", 400},
      {"/v1/leaderboards/daily?day=2026-02-30", 400},
      {"/v1/leaderboards/daily?day=yesterday", 400},
  };
  for (const auto& [target, status] : cases) EXPECT_EQ(Call("GET", target).status, status) << target;
  if (database->ranks.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a build the reads asked for would be done
  std::string count = "redis-cli -u " + database->ranks + " --scan --pattern '" + database->ranksPrefix + ":*' | wc -l";
  std::unique_ptr<FILE, int (*)(FILE*)> keys(::popen(count.c_str(), "r"), ::pclose);
  ASSERT_TRUE(keys);
  char text[32] = {};
  ASSERT_TRUE(std::fgets(text, sizeof text, keys.get()));
  EXPECT_EQ(std::atoi(text), 0) << "keys made by reads";
}

INSTANTIATE_TEST_SUITE_P(Engines, Runs, ::testing::Values("sqlite", "postgresql", "sqlite+redis", "postgresql+redis"),
                         EngineName);

} // namespace pondle::server::testing
