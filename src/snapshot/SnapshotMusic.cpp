#include "services/SoundController.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

// The sound object's own view: the tune it plays and its two on/off flags.
void WriteMusic(nlohmann::json& out, engine::Engine&) {
  const SoundController* sound = SoundController::Instance;
  if (!sound) return;
  nlohmann::json music;
  if (auto playing = sound->PlayingBg())
    music["playing"] = SoundController::Name(*playing);
  else
    music["playing"] = nullptr;
  music["musicOn"] = sound->IsMusicOn();
  music["soundOn"] = sound->IsSoundOn();
  out["music"] = std::move(music);
}

} // namespace pondle::snapshot
