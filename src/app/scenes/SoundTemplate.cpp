/*
 * Provides the template for the sound object: it names the object, adds the SoundController and
 * fills in its tune and effect names, with both mute flags off.
 */
#include "app/scenes/SoundTemplate.h"
#include "engine/GameObject.h"
#include "services/SoundController.h"

namespace pondle::scenes {

engine::Template SoundTemplate() {
  return [](engine::GameObject& object) {
    object.name = "SoundController";
    auto& sound = object.AddComponent<SoundController>();
    // The clips are the art's synthesized tunes and effects, named after the enum values.
    sound.menuBg = SoundController::Name(SoundController::BGM::MENU);
    sound.bonusBg = SoundController::Name(SoundController::BGM::BONUS);
    sound.gameBg1 = SoundController::Name(SoundController::BGM::GAMEPLAY1);
    sound.gameBg2 = SoundController::Name(SoundController::BGM::GAMEPLAY2);
    sound.gameBg3 = SoundController::Name(SoundController::BGM::GAMEPLAY3);
    // Casting the index covers every effect only if the enum runs from 0 to SfxCount - 1 without
    // gaps; sfxClips needs that many slots.
    for (int i = 0; i < SoundController::SfxCount; ++i)
      sound.sfxClips[std::size_t(i)] = SoundController::Name(static_cast<SoundController::SFX>(i));
    sound.musicStartsMuted = false;
    sound.soundStartsMuted = false;
  };
}

} // namespace pondle::scenes
