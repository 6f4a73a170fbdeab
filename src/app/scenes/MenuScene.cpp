#include "app/scenes/Scenes.h"

namespace pondle::scenes {

void BuildMenu(engine::Engine&) {}

} // namespace pondle::scenes
