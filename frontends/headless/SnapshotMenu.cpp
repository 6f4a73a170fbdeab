/*
 * The menu's snapshot step, which leaves the JSON as it is.
 */
#include "headless/Snapshot.h"

namespace pondle::headless {

void WriteMenu(nlohmann::json&, engine::Engine&) {}

} // namespace pondle::headless
