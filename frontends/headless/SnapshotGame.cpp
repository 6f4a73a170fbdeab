/*
 * The game's snapshot step, which leaves the JSON as it is.
 */
#include "headless/Snapshot.h"

namespace pondle::headless {

void WriteGame(nlohmann::json&, engine::Engine&) {}

} // namespace pondle::headless
