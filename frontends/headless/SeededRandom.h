#pragma once
#include "engine/SeededRandom.h"

namespace pondle::headless {

// The headless platform's random source is the engine's seeded generator itself.
using SeededRandom = engine::SeededRandom;

} // namespace pondle::headless
