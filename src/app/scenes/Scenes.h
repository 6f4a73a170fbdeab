#pragma once
#include "engine/Engine.h"
#include "game/GameManager.h"

// The scene builders: every scene value (templates, sprites, colours, sizes, UI elements and their
// layout) is made here, one file per scene, never in the controllers.
namespace pondle::scenes {

void BuildSplash(engine::Engine& engine);
void BuildMenu(engine::Engine& engine);
// `startLevel`: the level play opens at; players always start at 1, designers may open any level. `daily`: the
// game is the day's daily game (its ranked try or practice), marked under the top bar.
void BuildGamePlay(engine::Engine& engine, int startLevel = 1,
                   GameManager::DailyAttempt daily = GameManager::DailyAttempt::None);

} // namespace pondle::scenes
