#include "app/scenes/Scenes.h"

namespace pondle::scenes {

void BuildGamePlay(engine::Engine&) {}

} // namespace pondle::scenes
