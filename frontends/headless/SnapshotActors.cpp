#include "headless/Snapshot.h"

namespace pondle::headless {

void WriteActors(nlohmann::json&, engine::Engine&) {}

} // namespace pondle::headless
