#pragma once
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "app/MemoryPlatform.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/SpriteRenderer.h"
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pondle::testing {

// Integer draws queued in advance (the low end once they run out), so a test pins the start cell and direction of a
// monster.
class QueuedRandom : public platform::Random {
public:
  std::deque<int> ints;
  int Range(int a, int b) override {
    if (ints.empty()) return a;
    int v = ints.front();
    ints.pop_front();
    return v < a ? a : (v >= b ? b - 1 : v);
  }
  float Range(float a, float) override { return a; }
};

// An engine with a straight horizontal row of cells 0.75 apart (as on a board with dots 1.5 apart),
// monsters and hazard objects made the way the game makes them.
struct ActorFixture : ::testing::Test {
  MemoryPlatform hp;
  QueuedRandom random;
  platform::Platform bundle;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::unique_ptr<Path>> cells;
  std::shared_ptr<engine::AnimationSet> looks;

  void SetUp() override {
    bundle = hp.Bundle();
    bundle.random = &random;
    engine = std::make_unique<engine::Engine>(bundle);
    DataManager::GetInstance().speedFactor = 1.0f;
    looks = std::make_shared<engine::AnimationSet>();
    for (const char* name : {"Default", "right", "Up", "down"}) looks->states.push_back({.name = name});
    looks->states.push_back({.name = "blink", .length = 0.1f, .loop = false, .next = "Default"});
    looks->transitions.push_back({.trigger = "blink", .to = "blink"});
  }

  // Cells (0, y) .. (n - 1, y) of a horizontal route, or a vertical one when `vertical`.
  std::vector<Path*> Route(int n, int fixed = 1, bool vertical = false) {
    std::vector<Path*> route;
    for (int i = 0; i < n; ++i) {
      int gx = vertical ? fixed : i, gy = vertical ? i : fixed;
      cells.push_back(std::make_unique<Path>(engine::Vec2{0.75f * float(gx), 0.75f * float(gy)}, gx, gy));
      route.push_back(cells.back().get());
    }
    return route;
  }

  static engine::Template Body() {
    return [](engine::GameObject& body) {
      body.AddComponent<engine::SpriteRenderer>();
      body.AddComponent<engine::Animator>();
    };
  }

  static std::shared_ptr<MonsterConfigModel> Kind(const char* id, float speed = 8, int score = 5, float breakTime = 3,
                                                  float appearTime = 0) {
    auto kind = std::make_shared<MonsterConfigModel>();
    kind->id = id;
    kind->speed = speed;
    kind->score = score;
    kind->break_time = breakTime;
    kind->appear_time = appearTime;
    return kind;
  }

  // A monster on `route` starting at cell `start`; `forward` is used when the start is not an end.
  MobController& Spawn(std::vector<Path*> route, int start, bool forward = true,
                       std::shared_ptr<MonsterConfigModel> kind = Kind("M01"), int pathIndex = 0) {
    random.ints = {start, forward ? 1 : 0};
    auto& object = engine->Instantiate([](engine::GameObject& o) { o.AddComponent<MobController>(); });
    auto& mob = *object.GetComponent<MobController>();
    mob.SetUp(std::move(route), pathIndex, nullptr, nullptr, Body(), looks, "monster/M01", std::move(kind));
    return mob;
  }

  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine->Frame(dt);
  }
};

} // namespace pondle::testing
