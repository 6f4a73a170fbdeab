#pragma once
#include "engine/Math.h"

namespace pondle::engine {

// The one pointer of the game, cleaned from touch and mouse by the engine once per frame.
// Positions are screen pixels, origin top left, y down.
struct Input {
  Vec2 pointer;           // where the pointer is (or was last seen)
  bool held = false;      // the button or finger is down
  bool wentDown = false;  // went down during this frame
  bool wentUp = false;    // went up during this frame
  bool onControl = false; // the current press began on a button or tick box
};

} // namespace pondle::engine
