#include "app/App.h"
#include "app/ReplayPlayer.h"
#include "replay/ReplayFormat.h"
#include "replay/Sha256.h"
#include "startup/SimDriver.h"
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <thread>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Draws closed squares of dots here and there, as a finger would (world positions), then leaves the game.
void PlayAndQuit(SimDriver& d) {
  d.Step(90);
  if (d.Visible("TutorialController.close")) {
    ASSERT_TRUE(d.Press("TutorialController.close"));
  }
  if (d.Visible("GameManager.goalCard")) {
    ASSERT_TRUE(d.Press("GameManager.goalCard"));
  }
  const int corners[][2] = {{1, 1}, {3, 2}, {2, 4}, {1, 1}, {4, 4}};
  for (auto [x, y] : corners) {
    d.DrawSquare(x, y);
  }
  ASSERT_TRUE(d.Press("GameManager.settings"));
  d.Step(30);
  ASSERT_TRUE(d.Press("SettingController.done"));
  d.Step(30);
  ASSERT_TRUE(d.Press("GameManager.quit"));
  ASSERT_TRUE(d.Press("YesNoController.yes"));
  d.Step(2);
}

// One recorded game of the shipped documents, made once for the tests below.
const std::string& RecordedGame() {
  static const std::string text = [] {
    TempDir dir;
    std::string file = dir.Path() + "/game.json";
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
    options.scene = "GamePlay";
    options.seed = 5;
    options.record = file;
    {
      SimDriver d(options);
      PlayAndQuit(d);
    }
    return ReadText(file);
  }();
  return text;
}

replay::Replay Parsed(const std::string& text) {
  replay::ReadResult read = replay::ReadReplay(text);
  EXPECT_TRUE(read.replay) << read.error;
  return read.replay ? *read.replay : replay::Replay{};
}

} // namespace

TEST(Replay, ARecordedGamePlaysBackToTheSameCheckpointsAndResult) {
  replay::Replay game = Parsed(RecordedGame());
  EXPECT_EQ(game.result.end, "quit");
  EXPECT_GE(game.checkpoints.size(), 5u);
  EXPECT_GT(game.result.ticks, 300);
  EXPECT_EQ(game.documents.size(), 5u);
  int downs = 0, presses = 0;
  for (auto& e : game.events) {
    downs += e.kind == replay::ReplayEvent::Kind::Down;
    presses += e.kind == replay::ReplayEvent::Kind::Press;
  }
  EXPECT_EQ(downs, 5);
  EXPECT_GE(presses, 3); // settings, done, quit
  EXPECT_LT(game.result.steps, game.budget) << "the lines cost nothing: the recording played no game";

  ReplayOutcome outcome = PlayReplay(game);
  EXPECT_TRUE(outcome.Verified()) << outcome.error << outcome.difference;
  EXPECT_EQ(outcome.result, game.result);
  EXPECT_EQ(outcome.checkpoints, game.checkpoints);
  // written again, it reads back the same
  replay::Replay again = Parsed(replay::WriteReplay(game));
  EXPECT_EQ(replay::WriteReplay(again), replay::WriteReplay(game));
  // a game from a server-issued ticket keeps its id
  game.ticket = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(Parsed(replay::WriteReplay(game)).ticket, game.ticket);
}

// The language only changes what the player reads: the same input in German or Japanese records the same game,
// tick for tick and hash for hash, as in English, and that recording verifies where English is spoken.
TEST(Replay, AGameRecordedInAnyLanguageIsTheSameGame) {
  replay::Replay english = Parsed(RecordedGame());
  for (const char* language : {"de", "ja"}) {
    SCOPED_TRACE(language);
    TempDir dir;
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
    options.scene = "GamePlay";
    options.seed = 5;
    options.record = dir.Path() + "/game.json";
    options.languages = {language};
    {
      SimDriver d(options);
      ASSERT_EQ(d.sim->State()["language"]["tag"], language);
      PlayAndQuit(d);
    }
    replay::Replay game = Parsed(ReadText(options.record));
    EXPECT_EQ(game.checkpoints, english.checkpoints);
    EXPECT_EQ(game.result, english.result);
    EXPECT_EQ(game.events.size(), english.events.size());
    ReplayOutcome outcome = PlayReplay(game);
    EXPECT_TRUE(outcome.Verified()) << outcome.error << outcome.difference;
  }
}

// Started from the menu, as a player does: what the splash and the menu drew does not matter, and the
// tick that opens the play scene is not the game's.
// The first game's guided start only draws: with the same input, a game that opens with it plays exactly as one
// that opens with the rules' text (recorded the same, tick for tick), and either verifies.
TEST(Replay, TheGuidedStartPlaysTheGameTheTextWouldPlay) {
  std::vector<replay::Replay> games;
  for (bool guided : {true, false}) {
    SCOPED_TRACE(guided ? "guided start" : "text");
    TempDir dir;
    // A device whose player has caught with a loop of their own already gets the text.
    if (!guided) std::ofstream(dir.Path() + "/prefs.txt") << "Guide " << (1 << 30) << "\n";
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content", dir.Path());
    options.scene = "GamePlay";
    options.seed = 5;
    options.record = dir.Path() + "/game.json";
    {
      SimDriver d(options);
      d.Step(2);
      EXPECT_EQ(d.last["guide"]["step"], guided ? "demo" : "off");
      EXPECT_EQ(d.Visible("TutorialController.tick"), !guided);
      PlayAndQuit(d);
    }
    games.push_back(Parsed(ReadText(options.record)));
    ReplayOutcome outcome = PlayReplay(games.back());
    EXPECT_TRUE(outcome.Verified()) << outcome.error << outcome.difference;
  }
  ASSERT_EQ(games.size(), 2u);
  EXPECT_TRUE(games[0].tips && games[1].tips);
  EXPECT_EQ(replay::WriteReplay(games[0]), replay::WriteReplay(games[1]));
}

TEST(Replay, AGameStartedFromTheMenuVerifies) {
  TempDir dir;
  std::string file = dir.Path() + "/game.json";
  headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
  options.record = file;
  {
    SimDriver d(options);
    ASSERT_TRUE(d.WaitScene("Menu", 60));
    ASSERT_TRUE(d.Press("MenuController.play"));
    ASSERT_TRUE(d.Press("YesNoController.no"));
    ASSERT_TRUE(d.WaitScene("GamePlay", 5));
    d.Step(1);
    // the replay as far as it went, through the protocol
    d.Step(200);
    json open = d.sim->Handle({{"cmd", "replay"}});
    ASSERT_TRUE(open["replay"].is_object());
    EXPECT_EQ(open["replay"]["result"]["end"], "open");
    EXPECT_TRUE(replay::ReadReplay(open["replay"].dump()).replay);
    PlayAndQuit(d);
  }
  replay::Replay game = Parsed(ReadText(file));
  ASSERT_FALSE(game.checkpoints.empty());
  EXPECT_EQ(game.result.end, "quit");
  EXPECT_EQ(game.checkpoints[0].tick, 60);
  ReplayOutcome outcome = PlayReplay(game);
  EXPECT_TRUE(outcome.Verified()) << outcome.error << outcome.difference;
}

TEST(Replay, TamperedReplaysFailAtTheTickTheyDiffer) {
  const replay::Replay game = Parsed(RecordedGame());
  struct Case {
    const char* what;
    std::function<void(replay::Replay&)> edit;
  };
  std::int64_t firstDown = 0;
  for (auto& e : game.events)
    if (e.kind == replay::ReplayEvent::Kind::Down) {
      firstDown = e.tick;
      break;
    }
  const Case cases[] = {
      {"a higher score", [](replay::Replay& r) { r.result.score += 10; }},
      {"more steps left", [](replay::Replay& r) { r.result.steps += 1; }},
      {"a checkpoint", [](replay::Replay& r) { r.checkpoints[3].hash ^= 1; }},
      {"the first line moved off the board",
       [](replay::Replay& r) {
         for (auto& e : r.events)
           if (e.kind != replay::ReplayEvent::Kind::Press) e.x += 64 * 40;
       }},
      {"the seed", [](replay::Replay& r) { r.seed += 1; }},
      {"a larger budget", [](replay::Replay& r) { r.budget += 50; }},
      // budgets no gift can reach are played without an overflow (the sanitizer builds would stop)
      {"the lowest budget", [](replay::Replay& r) { r.budget = std::numeric_limits<int>::min(); }},
      {"the highest budget", [](replay::Replay& r) { r.budget = std::numeric_limits<int>::max(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    replay::Replay forged = game;
    c.edit(forged);
    ReplayOutcome outcome = PlayReplay(Parsed(replay::WriteReplay(forged)));
    EXPECT_FALSE(outcome.Verified());
    ASSERT_TRUE(outcome.firstDifference);
    if (std::string(c.what) == "a checkpoint") {
      EXPECT_EQ(*outcome.firstDifference, 240);
    }
    if (std::string(c.what).find("line") != std::string::npos) {
      EXPECT_GE(*outcome.firstDifference, firstDown);
    }
  }
}

// A replay claiming hours of play costs only the ticks up to its first wrong or missing checkpoint.
TEST(Replay, PlayStopsAtTheFirstCheckpointThatDiffersOrIsMissing) {
  const replay::Replay game = Parsed(RecordedGame());
  replay::Replay forged = game;
  forged.result.ticks = 648000;
  forged.result.end = "open";
  forged.checkpoints.resize(2);
  ReplayOutcome outcome = PlayReplay(Parsed(replay::WriteReplay(forged)));
  EXPECT_FALSE(outcome.Verified());
  EXPECT_EQ(outcome.result.ticks, 180); // the third checkpoint is missing
  ASSERT_TRUE(outcome.firstDifference);
  EXPECT_EQ(*outcome.firstDifference, 180);

  forged = game;
  forged.checkpoints[1].hash ^= 1;
  outcome = PlayReplay(Parsed(replay::WriteReplay(forged)));
  EXPECT_EQ(outcome.result.ticks, 120);
  EXPECT_EQ(outcome.checkpoints.size(), 2u);

  // What the boards take from the genuine game: it was left, so no credit for steps; it stayed on level 1.
  outcome = PlayReplay(game);
  EXPECT_EQ(outcome.reportedScore, game.result.score);
  EXPECT_EQ(outcome.levelSetUp, 1);
}

TEST(Replay, UnreadableReplaysAreRefusedWithTheReason) {
  const std::string good = RecordedGame();
  json doc = json::parse(good);
  auto with = [&](const std::function<void(json&)>& edit) {
    json copy = doc;
    edit(copy);
    return copy.dump();
  };
  std::int64_t ticks = doc["result"]["ticks"];
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {good.substr(0, good.size() / 2), "not JSON"},
      {"", "empty"},
      {"hello", "not JSON"},
      {"[1,2]", "not an object"},
      {with([](json& j) { j["format"] = "something"; }), "format"},
      {with([](json& j) { j["version"] = 2; }), "unknown replay version 2"},
      {with([](json& j) { j["tickRate"] = 30; }), "tickRate"},
      {with([](json& j) {
         j["events"] = json::array({5, 0, 0, 0, -2, 1, 0, 0});
       }),
       "tick step"},
      {with([&](json& j) {
         j["events"] = json::array({ticks + 1, 0, 0, 0});
       }),
       "outside the game"},
      {with([](json& j) {
         j["events"] = json::array({5, "Menu.secret"});
       }),
       "unknown control"},
      {with([](json& j) {
         j["events"] = json::array({5, 7, 0, 0});
       }),
       "unknown kind"},
      {with([](json& j) {
         j["events"] = json::array({5, 0, 0});
       }),
       "cut short"},
      {with([](json& j) { j["result"]["ticks"] = replay::MaxReplayTicks + 1; }), "ticks"},
      // a number past the signed range is named as it was sent
      {with([](json& j) { j["seed"] = std::numeric_limits<std::uint64_t>::max(); }),
       "\"seed\" is 18446744073709551615, outside 0..4294967295"},
      {with([](json& j) { j["result"].erase("score"); }), "\"score\" is missing"},
      {with([](json& j) { j["documents"]["level"] = "{\"data\": ["; }), "\"level\" does not load"},
      {with([](json& j) { j["documents"].erase("path"); }), "\"path\" is missing"},
      {with([](json& j) {
         j["checkpoints"] = json::array({json::array({61, "0000000000000000"})});
       }),
       "grid"},
      {with([](json& j) {
         j["checkpoints"] = json::array({json::array({60, "xyz"})});
       }),
       "16 hex"},
      {with([](json& j) { j["ticket"] = 12; }), "\"ticket\""},
      {with([](json& j) { j["ticket"] = "a ticket"; }), "\"ticket\""},
      {with([](json& j) { j["ticket"] = std::string(65, 'a'); }), "\"ticket\""},
      {std::string(100000, '[') + std::string(100000, ']'), "nests deeper"},
      {std::string(replay::MaxReplayBytes + 1, ' '), "above the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    replay::ReadResult read = replay::ReadReplay(c.text);
    EXPECT_FALSE(read.replay);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
  }
}

// Found by fuzzing: names the replay gives are quoted in the refusal, which must stay one line of valid UTF-8
// (pondle-replay prints it, the server sends it in JSON) however they are made.
TEST(Replay, ARefusalQuotingTheReplaysOwnNamesIsOneLineOfValidUtf8) {
  json doc = json::parse(RecordedGame());
  std::string longName = std::string(59, 'x') + "\xC3\xA9 and more";
  json withKey = doc, withControl = doc;
  withKey["documents"]["co\nnfig"] = "{}";
  withControl["events"] = json::array({5, longName});
  for (const json& forged : {withKey, withControl}) {
    replay::ReadResult read = replay::ReadReplay(forged.dump());
    ASSERT_FALSE(read.replay);
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
    EXPECT_NO_THROW(json(read.error).dump()) << read.error; // the strict writer throws on bytes that are no UTF-8
  }
}

TEST(Replay, GamesPlayedInThreadsAtOnceComputeWhatEachComputesAlone) {
  const replay::Replay game = Parsed(RecordedGame());
  replay::Replay other = game;
  other.seed ^= 0x5a5a; // another game from the same input: it agrees with nothing but itself
  const ReplayOutcome alone = PlayReplay(game);
  const ReplayOutcome otherAlone = PlayReplay(other);
  ASSERT_TRUE(alone.Verified());
  std::vector<ReplayOutcome> outcomes(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < outcomes.size(); ++i)
    threads.emplace_back([&, i] { outcomes[i] = PlayReplay(i % 2 ? other : game); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const ReplayOutcome& expected = i % 2 ? otherAlone : alone;
    EXPECT_EQ(outcomes[i].checkpoints, expected.checkpoints) << i;
    EXPECT_EQ(outcomes[i].result, expected.result) << i;
  }
}

TEST(Replay, DocumentSetHashIsSha256OfTheCanonicalForm) {
  EXPECT_EQ(replay::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(replay::Sha256Hex(std::string(1000, 'a')).substr(0, 16), "41edece42d63e8d9");
  std::map<std::string, std::string> docs{{"config", "{}"}, {"level", "[]"}};
  EXPECT_EQ(replay::DocumentsHash(docs),
            replay::Sha256Hex("config\n2\n{}level\n2\n[]monster\n0\nobstacle\n0\npath\n0\n"));
  docs["level"] = "[ ]";
  EXPECT_NE(replay::DocumentsHash(docs),
            replay::Sha256Hex("config\n2\n{}level\n2\n[]monster\n0\nobstacle\n0\npath\n0\n"));
}

// The builds compile with -ffp-contract=off: a product and a sum round separately, as on every front-end.
// (A fused multiply-add would keep the product's last bit and give 2^-24 here.)
TEST(Replay, FloatProductsAndSumsRoundSeparately) {
  volatile float a = 1.0f + 0x1p-12f, c = -(1.0f + 0x1p-11f);
  float x = a, y = a, z = c;
  EXPECT_EQ(x * y + z, 0.0f);
}
