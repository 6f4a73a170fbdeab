// One frame of twenty walking monsters on a 7 x 11 board.
#include "actors/MobController.h"
#include "app/MemoryPlatform.h"
#include "board/DotMap.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include <benchmark/benchmark.h>
#include <memory>

using namespace pondle;

// Times one engine frame while twenty monsters walk a board without player input. The board is
// built first because the lanes hold raw pointers to its path cells, and the monsters then receive
// those lanes. Setup and warm-up run before the state loop, so just the later frames are measured.
static void BM_FrameOfTwentyMonsters(benchmark::State& state) {
  MemoryPlatform hp;
  auto bundle = hp.Bundle();
  engine::Engine engine(bundle);
  auto& data = DataManager::GetInstance();
  // The shared configuration is filled before the board and the monsters are created.
  data.config.column = 7;
  data.config.row = 11;
  data.speedFactor = 1;
  engine::Template body = [](engine::GameObject& o) {
    o.AddComponent<engine::SpriteRenderer>();
    o.AddComponent<engine::Animator>();
  };
  auto& boardObject = engine.Instantiate([&](engine::GameObject& o) {
    auto& map = o.AddComponent<DotMap>();
    map.width = 1.5f;
    map.height = 1.5f;
    map.dotMock = body;
  });
  auto& map = *boardObject.GetComponent<DotMap>();
  auto kind = std::make_shared<MonsterConfigModel>(MonsterConfigModel::ToDefault());
  // Lanes along even path rows and columns: every cell of them is walkable.
  std::vector<std::vector<Path*>> lanes;
  for (int py = 0; py < map.PathRow; py += 2) {
    lanes.emplace_back();
    for (int px = 0; px < map.PathCol; ++px) lanes.back().push_back(map.GetPath(px, py));
  }
  for (int px = 0; px < map.PathCol; px += 2) {
    lanes.emplace_back();
    for (int py = 0; py < map.PathRow; ++py) lanes.back().push_back(map.GetPath(px, py));
  }
  // Lanes are dealt in turn and wrap round: with nine lanes, monsters 0, 9 and 18 would share the
  // first one.
  for (int i = 0; i < 20; ++i) {
    auto& o = engine.Instantiate([](engine::GameObject& g) { g.AddComponent<MobController>(); });
    o.GetComponent<MobController>()->SetUp(lanes[std::size_t(i) % lanes.size()], i, nullptr, nullptr, body, nullptr,
                                           "monster/M01", kind);
  }
  // Sixty frames of 1/60 s advance the game by one second before timing starts.
  for (int i = 0; i < 60; ++i) engine.Frame(1.0f / 60); // past the start wait
  for (auto _ : state) engine.Frame(1.0f / 60);
}
BENCHMARK(BM_FrameOfTwentyMonsters);
