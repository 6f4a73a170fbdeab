#pragma once
#include "engine/Math.h"

namespace pondle::engine {

// The one pointer of the game, cleaned from touch and mouse by the engine once per frame.
// `pointer` is in screen pixels, origin top left, y down; `world` is the same point in world units of the
// main camera, rounded to a grid of WorldStep. Game logic reads `world` only: it is the same on every
// screen, and a replay records and plays it exactly.
struct Input {
  static constexpr float WorldStep = 1.0f / 64; // a power of two: the rounded value is exact
  Vec2 pointer;                                 // where the pointer is (or was last seen)
  Vec2 world;                                   // `pointer` in world units, rounded to WorldStep
  bool held = false;                            // the button or finger is down
  bool wentDown = false;                        // went down during this frame
  bool wentUp = false;                          // went up during this frame
  bool onControl = false;                       // the current press began on a button or tick box
};

} // namespace pondle::engine
