#include "headless/Snapshot.h"

namespace pondle::headless {

void WriteData(nlohmann::json&, engine::Engine&) {}

} // namespace pondle::headless
