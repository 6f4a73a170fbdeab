#pragma once
#include "engine/Engine.h"

// The scene builders: every scene value (templates, sprites, colours, sizes, UI elements and their
// layout) is made here, one file per scene, never in the controllers.
namespace pondle::scenes {

void BuildSplash(engine::Engine& engine);
void BuildMenu(engine::Engine& engine);
void BuildGamePlay(engine::Engine& engine);

} // namespace pondle::scenes
