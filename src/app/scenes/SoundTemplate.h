#pragma once
#include "engine/Engine.h"

namespace pondle::scenes {

// The sound object that start-up makes when SoundController::Instance is empty: an object named
// "SoundController" holding the five tunes, the sixteen effects and the launch mute flags (both on).
engine::Template SoundTemplate();

} // namespace pondle::scenes
