#pragma once
#include "engine/Engine.h"
#include "engine/Input.h"
#include "replay/Replay.h"
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pondle::replay {

// Hands a replay's recorded input to the engine tick by tick: the pointer as the game consumed it and the
// controls pressed, so the game plays what was played.
class Playback {
public:
  explicit Playback(const Replay& replay) : replay_(replay) {}
  // Before tick `tick` (1 is the game's first; each tick once, in order) gives the engine its input.
  void Feed(engine::Engine& engine, std::int64_t tick);
  // Told of the page hidden (true) or shown (false) as recorded.
  std::function<void(bool hidden)> onPage;

private:
  const Replay& replay_;
  std::size_t next_ = 0;
  engine::Input input_;
};

} // namespace pondle::replay
