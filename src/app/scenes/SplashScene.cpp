#include "app/scenes/Scenes.h"

namespace pondle::scenes {

void BuildSplash(engine::Engine&) {}

} // namespace pondle::scenes
