#include "services/SoundController.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Put;

// The sound object's own view: the tune it plays and its two on/off flags.
void WriteMusic(nlohmann::json& out, engine::Engine&) {
  const SoundController* sound = SoundController::Instance;
  if (!sound) return;
  nlohmann::json music = nlohmann::json::object();
  auto playing = sound->PlayingBg();
  Put(music, "playing", playing ? nlohmann::json(SoundController::Name(*playing)) : nlohmann::json(nullptr));
  Put(music, "musicOn", sound->IsMusicOn());
  Put(music, "soundOn", sound->IsSoundOn());
  Put(out, "music", std::move(music));
}

} // namespace pondle::snapshot
