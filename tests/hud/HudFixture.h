#pragma once
#include "app/MemoryPlatform.h"
#include "engine/Engine.h"
#include <gtest/gtest.h>

namespace pondle::hudtest {

// An engine on the headless platform, for driving HUD controllers frame by frame.
struct HudFixture : ::testing::Test {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};

  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
};

} // namespace pondle::hudtest
