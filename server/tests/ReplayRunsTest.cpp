#include "ReplayVerifier.h"
#include "ServerFixture.h"
#include "headless/Simulator.h"
#include "replay/ReplayFormat.h"
#include <fstream>
#include <sstream>

namespace pondle::server::testing {

namespace {

// Plays a short game on the headless simulator (one closed square, then quit) and returns its replay.
std::string RecordGame(std::uint32_t seed) {
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("pondle-server-replay-" + crypto::Sha256Hex(crypto::RandomBytes(8)) + ".json");
  {
    headless::SimOptions options;
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.scene = "GamePlay";
    options.seed = seed;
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
  ReplayVerifier game;
};

TEST_P(ReplayRuns, ARecordedGameIsRankedByWhatTheServerComputed) {
  std::string text = RecordGame(11);
  json replay = json::parse(text);
  ASSERT_TRUE(replay.contains("result")) << text.substr(0, 200);
  Player ann = SignIn("device-ann-0123456", "Ann");
  Response r = Call("POST", "/v1/runs", text, ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["score"], replay["result"]["score"]);
  EXPECT_EQ(Body(r)["level"], replay["result"]["level"]);
  json board = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  EXPECT_EQ(board["me"]["score"], replay["result"]["score"]);

  // The same game again, under another version label: still the same game.
  replay["game"] = "9.9.9";
  EXPECT_EQ(Call("POST", "/v1/runs", replay.dump(), ann.token).status, 409);
  // Another game under another label is not played: this server plays its own version only.
  json other = json::parse(RecordGame(12));
  other["game"] = "9.9.9";
  r = Call("POST", "/v1/runs", other.dump(), ann.token);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(Body(r)["code"], "other_version") << r.body;
}

TEST_P(ReplayRuns, ForgedReplaysAreRefusedAndNeverReachABoard) {
  const json honest = json::parse(RecordGame(12));
  Player bo = SignIn("device-bo-01234567", "Bo");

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

  const std::pair<std::string, std::string> cases[] = {
      {"edited result", result.dump()},
      {"edited inputs", inputs.dump()},
      {"unknown documents", documents.dump()},
      {"truncated", truncated},
  };
  for (const auto& [what, body] : cases) {
    Response r = Call("POST", "/v1/runs", body, bo.token);
    EXPECT_EQ(r.status, 422) << what << ": " << r.body;
    EXPECT_TRUE(Body(r).contains("error"));
  }
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/score"))["entries"].empty());
  EXPECT_EQ(Call("POST", "/v1/runs", honest.dump(), bo.token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplayRuns, ::testing::Values("sqlite"), EngineName);

} // namespace pondle::server::testing
