#pragma once
#include "engine/Component.h"

namespace pondle {

// Marks the root of a panel that covers the board (settings, tutorial, credits, a question): play waits
// while one is open, so nothing runs on behind a panel the player is reading.
class BoardCover : public engine::Component {};

} // namespace pondle
