#pragma once
#include "engine/Engine.h"

// The scene builders: every scene value (templates, sprites, colours, sizes, UI elements and their
// layout) is made here, one file per scene, never in the controllers.
namespace pondle::scenes {

void BuildSplash(engine::Engine& engine);
void BuildMenu(engine::Engine& engine);
// `startLevel`: the level play opens at; players always start at 1, designers may open any level.
void BuildGamePlay(engine::Engine& engine, int startLevel = 1);

} // namespace pondle::scenes
