#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"

namespace pondle {

// Marks the root of a panel that covers the board (settings, tutorial, credits, a question): play waits
// while one is open, so nothing runs on behind a panel the player is reading. Covers list themselves with
// the engine, so the game asks every frame without a scan of every object.
class BoardCover : public engine::Component {
public:
  void Awake() override { engine().List(*this); }
  void OnDestroy() override { engine().Unlist(*this); }
};

} // namespace pondle
