#include "actors/MobController.h"
#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "app/RunUploadHeaders.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "engine/Camera.h"
#include "game/GameManager.h"
#include "replay/ReplayFormat.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

using namespace pondle;
using nlohmann::json;

namespace {

// A full level on a 6 x 7 board: four short routes inside the ring of dots (1,1)..(3,3), eight long
// ones outside it along the even path rows, two killers, `thornCount` thorns, an electrified dot. Walls hold
// monsters for good (a huge break time), so the line in progress stays as drawn.
std::map<std::string, json> Documents(int thornCount) {
  json routes = json::array();
  auto route = [&](std::initializer_list<std::pair<int, int>> cells) {
    json path = json::array();
    for (auto [x, y] : cells) path.push_back({{"x", x}, {"y", y}});
    routes.push_back({{"path", path}});
  };
  route({{2, 2}, {3, 2}});
  route({{4, 2}, {4, 3}});
  route({{4, 4}, {3, 4}});
  route({{2, 4}, {2, 3}});
  for (int y : {0, 6, 8, 10}) {
    route({{0, y}, {1, y}, {2, y}, {3, y}});
    route({{5, y}, {6, y}, {7, y}, {8, y}});
  }
  json monster = json::array();
  for (const char* id : {"M01", "M02", "M03"})
    monster.push_back({{"id", id}, {"speed", 8}, {"score", 5}, {"step_reward", 1}, {"break_time", 1e9}});
  monster.push_back({{"id", "A01"}, {"speed", 9}, {"score", 0}, {"break_time", 1e9}});
  json level = {
      {"level", 1},
      {"target_rate", 30},
      {"clear_stage_step", 15},
      {"bonus", {{"time", 30}}},
      {"monster_type", {"M01", "M02", "M03"}},
      {"disturb", {"A01", "A01"}},
      {"map", 1},
      {"achivement", {{"first", "M01"}, {"first_count", 100000}, {"second", "Combo"}, {"second_count", 100000}}},
      {"thorn_count", thornCount}};
  return {{"config",
           {{"column", 6},
            {"row", 7},
            {"balance_step", 10},
            {"initial_step", 1000000000},
            {"bonus_speed", 1.5},
            {"thorn_appear", 8.0},
            {"combo",
             {{{"id", 1}, {"min", 2}, {"max", 2}, {"reward", 2}, {"label", "Double"}},
              {{"id", 3}, {"min", 4}, {"max", 99}, {"reward", 4}, {"label", "Super"}}}},
            {"gift", {10}}}},
          {"level", {{"data", {level}}}},
          {"monster", {{"data", monster}}},
          {"path", {{"data", routes}}},
          {"obstacle",
           {{"data", {{{"id", 1}, {"paths", {{{"type", "Ob03"}, {"isWalkingPath", false}, {"x", 5}, {"y", 6}}}}}}}}}};
}

struct Level {
  MemoryPlatform hp;
  platform::Platform bundle;
  std::unique_ptr<App> app;
  GameManager* gm = nullptr;
  bool fingerDown = false;

  // Seeded so that both killers walk outer routes and four catchable monsters stand in the ring.
  explicit Level(int thornCount, std::uint32_t seed = 3) {
    hp.random.Seed(seed);
    auto docs = Documents(thornCount);
    DataManager::GetInstance().extraStep = 0;
    LoadDocuments([&](const std::string& key) { return docs[key].dump(); }, hp.log);
    hp.prefs->SetInt("Tips", 0);
    bundle = hp.Bundle();
    app = std::make_unique<App>(bundle);
    app->SetNextGameSeed(seed); // the game draws the fixture's sequence from its first draw on
    app->Start("GamePlay");
    for (engine::GameObject* object : app->GetEngine().Objects())
      if (auto* found = object->GetComponent<GameManager>()) gm = found;
    Frames(180); // monsters, killers, layout and thorns are all out
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app->Tick();
  }
  engine::Vec2 Dot(int x, int y) {
    return app->GetEngine().MainCamera()->WorldToScreenPoint({gm->dotMap->GetNode(x, y)->getPos(), 0});
  }
  // A line a thorn dropped leaves the finger down, and no new line starts before it is lifted.
  void Lift() {
    if (!fingerDown) return;
    app->GetEngine().PointerUp(Dot(1, 1));
    fingerDown = false;
    Frames(1);
  }
  // Draws the ring around dot (2,2) but for its closing segment, then one more segment away from the
  // first dot (an open line of 8) or none (7, one drag short of closing).
  void Ring(bool eighth) {
    engine::Engine& engine = app->GetEngine();
    Lift();
    engine.PointerDown(Dot(1, 1));
    fingerDown = true;
    Frames(1);
    std::pair<int, int> ring[] = {{2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {0, 2}};
    for (int i = 0; i < (eighth ? 8 : 7); ++i) {
      engine.PointerMove(Dot(ring[i].first, ring[i].second));
      Frames(1);
    }
  }
};

// One frame of a full level: ten monsters, two killers, three thorns and a line of 8 segments held, in a game
// at most ten minutes old. The app keeps the whole game so far every few seconds, which costs more the longer
// the game: a game of hours (no player plays them) would measure that alone.
void BM_FrameOfFullLevel(benchmark::State& state) {
  constexpr int GameTicks = 10 * 60 * 60;
  auto level = std::make_unique<Level>(3);
  level->Ring(true);
  int played = 0, redraws = 0;
  for (auto _ : state) {
    if (played == GameTicks) {
      state.PauseTiming();
      level.reset(); // one game at a time: the services are the process's
      level = std::make_unique<Level>(3);
      level->Ring(true);
      played = 0;
      state.ResumeTiming();
    }
    if (level->gm->dotline->step != 8) {
      // A thorn came up on the line and cut or dropped it: draw it again, once no thorn stands on the ring
      // (each stays for the configuration's thorn_appear seconds).
      state.PauseTiming();
      ++redraws;
      for (int tries = 0; level->Ring(true), level->gm->dotline->step != 8; ++tries) {
        if (tries == 100) {
          state.SkipWithError("the line of 8 could not be drawn again");
          break;
        }
        level->Frames(30);
      }
      state.ResumeTiming();
    }
    level->app->Tick();
    ++played;
  }
  state.counters["redraws"] = benchmark::Counter(double(redraws), benchmark::Counter::kAvgIterations);
  state.counters["mobs"] = double(level->gm->mobs.size());
  state.counters["killers"] = double(level->gm->disturb.size());
  state.counters["thorns"] = double(level->gm->thorns.size());
}
BENCHMARK(BM_FrameOfFullLevel)->Unit(benchmark::kMicrosecond);

// The frame whose drag closes the ring on four monsters: capture, scoring, targets, replacements.
// No thorns here: one on a segment of the ring would drop the line before it closes.
void BM_CaptureOfFourMonsters(benchmark::State& state) {
  Level level(0);
  int caught = 0;
  for (auto _ : state) {
    state.PauseTiming();
    level.Frames(360); // the replacements of the last capture are back
    level.Ring(false);
    int before = int(level.gm->mobs.size());
    state.ResumeTiming();
    level.app->GetEngine().PointerMove(level.Dot(1, 1));
    level.app->Tick();
    state.PauseTiming();
    caught += before - int(level.gm->mobs.size());
    level.Lift();
    state.ResumeTiming();
  }
  state.counters["caught"] = benchmark::Counter(double(caught), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureOfFourMonsters)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What naming a finished game's upload costs the main thread as it goes out: the digest of its text, the text read
// back and the key of its game, for a minute's game of rings drawn on a full level, carrying the game's own content
// (its five documents) as a phone's replay does.
void BM_UploadHeadersOfAMinutesGame(benchmark::State& state) {
  Level level(3);
  for (int ring = 0; ring < 30; ++ring) {
    level.Ring(true);
    level.Frames(110);
  }
  replay::Replay game = level.app->Recorder().Current();
  for (const std::string& key : replay::ReplayDocumentKeys()) {
    std::ifstream in(std::string(PONDLE_SOURCE_DIR) + "/content/" + key + ".json");
    game.documents[key] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string text = replay::WriteReplay(game);
  if (!replay::ReadReplay(text).replay) state.SkipWithError("the game's replay does not read back");
  for (auto _ : state) benchmark::DoNotOptimize(RunUploadHeaders(text));
  state.counters["bytes"] = double(text.size());
  state.counters["ticks"] = double(game.result.ticks);
}
BENCHMARK(BM_UploadHeadersOfAMinutesGame)->Unit(benchmark::kMicrosecond);

} // namespace
