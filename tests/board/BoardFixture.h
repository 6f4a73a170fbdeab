#pragma once
#include "app/MemoryPlatform.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/LineRenderer.h"
#include "engine/SpriteRenderer.h"
#include <gtest/gtest.h>
#include <utility>

namespace pondle::testing {

// A board and a line in an engine on the headless platform, sized through the configuration the way the
// game-play scene gets it.
struct BoardFixture : ::testing::Test {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};
  DotMap* map = nullptr;
  Dotline* line = nullptr;
  int mapReadyCalls = 0;

  ~BoardFixture() override {
    auto& config = DataManager::GetInstance().config;
    config.column = 0;
    config.row = 0;
  }

  static engine::Template DotTemplate() {
    return [](engine::GameObject& o) {
      o.AddComponent<engine::SpriteRenderer>().sprite = "dot/normal";
      o.AddComponent<engine::Animator>();
    };
  }

  void Build(int col, int row, float width = 1.0f, float height = 1.0f) {
    auto& config = DataManager::GetInstance().config;
    config.column = col;
    config.row = row;
    // The board wakes when the template returns, so its callback is registered before it builds.
    auto& board = engine.Instantiate([&](engine::GameObject& o) {
      o.name = "DotMap";
      auto& m = o.AddComponent<DotMap>();
      m.width = width;
      m.height = height;
      m.normalDot = engine::Color::Hex(0x336699);
      m.bonusDot = engine::Color::Hex(0xFFCC00);
      m.dotMock = DotTemplate();
      m.onMapReady = [this] { ++mapReadyCalls; };
      map = &m;
    });
    (void)board;
    engine.Instantiate([&](engine::GameObject& o) {
      o.name = "Dotline";
      o.AddComponent<engine::LineRenderer>();
      line = &o.AddComponent<Dotline>();
      line->dotMap = map;
    });
  }

  Node& N(int x, int y) { return map->nodes.at(std::size_t(x)).at(std::size_t(y)); }
  Path& P(int x, int y) { return map->paths.at(std::size_t(x)).at(std::size_t(y)); }
  engine::Vec2 At(int x, int y) { return N(x, y).getPos(); }

  // Draws the line through the dots at their exact positions; the status of the last step.
  Dotline::DotStatus Draw(std::initializer_list<std::pair<int, int>> dots, int* remaining = nullptr) {
    auto it = dots.begin();
    line->StartDraw(At(it->first, it->second));
    int stepRemaining = -1;
    Dotline::DotStatus status = Dotline::DotStatus::CANCEL;
    for (++it; it != dots.end(); ++it) status = line->DrawMove(At(it->first, it->second), stepRemaining);
    if (remaining) *remaining = stepRemaining;
    return status;
  }
};

} // namespace pondle::testing
