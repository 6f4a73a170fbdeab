#include "ReplayVerifier.h"
#include "ServerFixture.h"
#include "headless/Simulator.h"
#include "replay/ReplayFormat.h"
#include <fstream>
#include <sstream>

namespace pondle::server::testing {

namespace {

// Plays a short game of a ticket's seed on the headless simulator (one closed square, then quit) and returns
// its replay.
std::string RecordGame(std::uint32_t seed, const std::string& ticket) {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("pondle-server-replay-" + crypto::Sha256Hex(crypto::RandomBytes(8)) + ".json");
  {
    headless::SimOptions options;
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.scene = "GamePlay";
    options.gameSeed = seed;
    options.ticket = ticket;
    options.record = file.string();
    headless::Simulator sim(options);
    sim.Handle({{"cmd", "step"}, {"frames", 90}});
    sim.Handle({{"cmd", "press"}, {"button", "TutorialController.close"}});
    sim.Handle({{"cmd", "step"}, {"frames", 1}});
    sim.Handle({{"cmd", "press"}, {"button", "GameManager.goalCard"}}); // the level's goal card
    sim.Handle({{"cmd", "step"}, {"frames", 60}});
    json dots = sim.State()["board"]["dots"];
    auto dot = [&](int gx, int gy) {
      for (const json& d : dots)
        if (d["gridX"] == gx && d["gridY"] == gy) return d;
      return json{{"x", 0}, {"y", 0}};
    };
    const int square[][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    for (auto [gx, gy] : square) {
      json d = dot(gx, gy);
      sim.Handle({{"cmd", "pointer"}, {"x", d["x"]}, {"y", d["y"]}, {"down", true}, {"space", "world"}});
      sim.Handle({{"cmd", "step"}, {"frames", 4}});
    }
    sim.Handle({{"cmd", "pointer"}, {"x", 0}, {"y", 0}, {"down", false}, {"space", "world"}});
    sim.Handle({{"cmd", "step"}, {"frames", 120}});
    sim.Handle({{"cmd", "press"}, {"button", "GameManager.quit"}});
    sim.Handle({{"cmd", "step"}, {"frames", 2}});
    sim.Handle({{"cmd", "press"}, {"button", "YesNoController.yes"}}); // leaving asks first
    sim.Handle({{"cmd", "step"}, {"frames", 2}});
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(file);
  return text.str();
}

} // namespace

class ReplayRuns : public ServerTest {
protected:
  void SetUp() override {
    activeVerifier = &game;
    ServerTest::SetUp();
  }
  // A game recorded from a server-issued ticket, as the game plays one: the ticket's seed, and its id in
  // the replay.
  json Played(const Player& player) {
    json ticket = Body(Call("POST", "/v1/games", "", player.token));
    return json::parse(RecordGame(ticket["seed"], ticket["ticket"]));
  }
  ReplayVerifier game;
};

TEST_P(ReplayRuns, ARecordedGameIsRankedByWhatTheGameReported) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  json replay = Played(ann);
  ASSERT_TRUE(replay.contains("result")) << replay.dump().substr(0, 200);
  Response r = Call("POST", "/v1/runs", replay.dump(), ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  json answer = Body(r);
  EXPECT_EQ(answer["score"], replay["result"]["score"]);
  EXPECT_EQ(answer["level"], replay["result"]["level"]);
  EXPECT_EQ(answer["ranked"], true);
  EXPECT_EQ(answer["rankedLevel"], 1);
  EXPECT_EQ(answer["rankedScore"], replay["result"]["score"]); // left, so no credit for steps
  json board = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  EXPECT_EQ(board["me"]["score"], answer["rankedScore"]);

  // The same game again, under another version label: still the same game, and its ticket is used.
  replay["game"] = "9.9.9";
  EXPECT_EQ(Call("POST", "/v1/runs", replay.dump(), ann.token).status, 409);
  Player bo = SignIn("device-bo-01234567", "Bo");
  EXPECT_EQ(Call("POST", "/v1/runs", replay.dump(), bo.token).status, 403);
  // Another game under another label is not played: this server plays its own version only.
  json other = Played(ann);
  other["game"] = "9.9.9";
  r = Call("POST", "/v1/runs", other.dump(), ann.token);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(Body(r)["code"], "other_version") << r.body;
}

TEST_P(ReplayRuns, ForgedReplaysAreRefusedAndNeverReachABoard) {
  Player bo = SignIn("device-bo-01234567", "Bo");
  const json honest = Played(bo);

  json result = honest;
  result["result"]["score"] = result["result"]["score"].get<int>() + 1000;
  json inputs = honest;
  // The first press on the board (dt, 0, dx, dy) lands a dot further right.
  json& events = inputs["events"];
  std::size_t press = 0;
  while (press + 3 < events.size() && !(events[press].is_number() && events[press + 1] == 0)) ++press;
  ASSERT_LT(press + 3, events.size());
  events[press + 2] = events[press + 2].get<int>() + 64 * 40;
  json documents = honest;
  documents["documents"]["config"] = documents["documents"]["config"].get<std::string>() + " ";
  std::string truncated = honest.dump().substr(0, honest.dump().size() / 2);
  json startLevel = honest, budget = honest, seed = honest, unknownTicket = honest, noCheckpoints = honest;
  startLevel["startLevel"] = 30; // a designer's option
  budget["budget"] = 100000;
  seed["seed"] = honest["seed"].get<std::uint32_t>() ^ 1;
  unknownTicket["ticket"] = "0123456789abcdef0123456789abcdef";
  noCheckpoints["checkpoints"] = json::array();

  const std::pair<std::string, std::string> cases[] = {
      {"edited result", result.dump()},
      {"edited inputs", inputs.dump()},
      {"unknown documents", documents.dump()},
      {"truncated", truncated},
      {"start level", startLevel.dump()},
      {"budget", budget.dump()},
      {"seed", seed.dump()},
      {"a ticket never issued", unknownTicket.dump()},
      {"no checkpoints", noCheckpoints.dump()},
  };
  for (const auto& [what, body] : cases) {
    now += 301 * 1000; // refused replays slow their player down: these are spread out
    Response r = Call("POST", "/v1/runs", body, bo.token);
    EXPECT_EQ(r.status, 422) << what << ": " << r.body;
    EXPECT_TRUE(Body(r).contains("error"));
  }
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/score"))["entries"].empty());
  now += settings.refusal_window_seconds * 1000;
  EXPECT_EQ(Call("POST", "/v1/runs", honest.dump(), bo.token).status, 200);
}

TEST_P(ReplayRuns, ATicketRanksOnlyItsOwnGamePlayedNoFasterThanTheClock) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  // Bo's ticket in Ann's game: Bo's, so not Ann's to use.
  json annGame = Played(ann);
  json borrowed = annGame;
  json bosTicket = Body(Call("POST", "/v1/games", "", bo.token));
  borrowed["ticket"] = bosTicket["ticket"];
  EXPECT_EQ(Call("POST", "/v1/runs", borrowed.dump(), ann.token).status, 403);

  // Played faster than the clock: a game of hundreds of ticks a second after its ticket was issued.
  settings.ticket_slack_seconds = 0;
  Start();
  json fast = Played(ann);
  now += 1000;
  Response tooFast = Call("POST", "/v1/runs", fast.dump(), ann.token);
  EXPECT_EQ(tooFast.status, 422) << tooFast.body;
  EXPECT_NE(tooFast.body.find("ticks"), std::string::npos) << tooFast.body;

  // New documents served: a ticket issued now binds them, so a game on the old ones does not match it...
  std::filesystem::path changed = database->Directory() / "content"; // removed with the database
  std::filesystem::create_directories(changed);
  for (const auto& [key, text] : documents.All())
    std::ofstream(changed / (key + ".json")) << text << (key == "config" ? "\n" : "");
  std::string error;
  ConfigDocuments old = documents; // the fixture's, for TearDown
  ASSERT_TRUE(documents.Load(changed.string(), error)) << error;
  Start();
  now += 3600 * 1000;
  json newTicket = Body(Call("POST", "/v1/games", "", ann.token));
  json oldDocuments = json::parse(RecordGame(newTicket["seed"], newTicket["ticket"]));
  Response mismatch = Call("POST", "/v1/runs", oldDocuments.dump(), ann.token);
  EXPECT_EQ(mismatch.status, 422) << mismatch.body;
  // ...while Ann's game from before, on its ticket's documents, still ranks within the ticket's days.
  Response r = Call("POST", "/v1/runs", annGame.dump(), ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["ranked"], true);
  documents = old;
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplayRuns, ::testing::Values("sqlite"), EngineName);

} // namespace pondle::server::testing
