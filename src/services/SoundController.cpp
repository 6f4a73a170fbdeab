/*
 * Plays music and effects through the platform's audio on two sources, whose mute flags serve as
 * the on/off switches. The first copy to awake becomes Instance and survives scene changes.
 * Effects go out as one-shots, while PlayBg replaces the single running tune. During a hold,
 * effects and buzzes are dropped, but the last tune asked for is remembered and started at the
 * release.
 */
#include "services/SoundController.h"
#include "engine/Engine.h"
#include "platform/AppServices.h"

namespace pondle {

namespace {

constexpr const char* kBgmNames[] = {"MENU", "GAMEPLAY1", "GAMEPLAY2", "GAMEPLAY3", "BONUS"};
constexpr const char* kSfxNames[] = {"DOT",         "CAUGHT",     "BONUS",       "COMBO2",    "COMBO3",
                                     "COMBO4",      "COMBO5",     "CLEAR_STAGE", "GAME_OVER", "CUT",
                                     "OBSTACLE",    "OBSTACLE2",  "SCORE_COUNT", "HIT_THORN", "HIT_SAW",
                                     "HIT_THUNDER", "EMPTY_LOOP", "LINE_DROPPED"};
// This compares the counts only. The names must also stand in the order of SFX, since the enum
// value is used as the index.
static_assert(std::size(kSfxNames) == SoundController::SfxCount);

} // namespace

const char* SoundController::Name(BGM bgm) {
  auto i = static_cast<std::size_t>(bgm);
  // A negative value wraps to a huge unsigned index, so this one test covers both ends of the
  // range.
  return i < std::size(kBgmNames) ? kBgmNames[i] : "";
}

const char* SoundController::Name(SFX sFX) {
  auto i = static_cast<std::size_t>(sFX);
  return i < std::size(kSfxNames) ? kSfxNames[i] : "";
}

std::array<std::string, SoundController::SfxCount> SoundController::DefaultSfxClips() {
  std::array<std::string, SfxCount> clips;
  for (int i = 0; i < SfxCount; ++i) clips[std::size_t(i)] = kSfxNames[i];
  return clips;
}

void SoundController::Awake() {
  if (Instance) {
    // Re-entering start-up makes another copy; the live one keeps its tune, flags and rotation.
    engine().Destroy(gameObject());
    return;
  }
  Instance = this;
  engine().KeepAcrossScenes(gameObject());
  if (auto* a = audio()) {
    a->SetMute(bgMusic, musicStartsMuted);
    a->SetMute(sfx, soundStartsMuted);
  }
}

void SoundController::OnDestroy() {
  // A surplus copy that destroyed itself comes through here too, and must not clear the live
  // object's pointer.
  if (Instance == this) Instance = nullptr;
}

platform::Audio* SoundController::audio() const { return engine().platform.audio; }

void SoundController::Vibrate(int milliseconds) {
  // IsSoundOn is also false when there is no audio, so such a platform does not buzz either.
  if (held_ || !IsSoundOn() || milliseconds <= 0) return;
  if (platform::AppServices* app = engine().platform.app) app->Vibrate(milliseconds);
}

void SoundController::PlaySFX(SFX sFX) {
  auto i = static_cast<std::size_t>(sFX);
  auto* a = audio();
  if (held_ || !a || i >= sfxClips.size()) return;
  a->PlayOneShot(sfx, sfxClips[i]);
}

void SoundController::PlayMenuBg() { PlayBg(BGM::MENU); }

void SoundController::PlayGameBg() {
  // The index starts at -1, so the first call gives GAMEPLAY1, and the fourth wraps from 3 back to
  // 0. It advances during a hold as well.
  ++index;
  if (index > 2) index = 0;
  static constexpr BGM kRotation[] = {BGM::GAMEPLAY1, BGM::GAMEPLAY2, BGM::GAMEPLAY3};
  PlayBg(kRotation[index]);
}

void SoundController::PlayBonusBg() { PlayBg(BGM::BONUS); }

void SoundController::StopBG() {
  if (held_) {
    askedWhileHeld_.reset();
    return;
  }
  auto* a = audio();
  if (a && a->IsPlaying(bgMusic)) a->Stop(bgMusic);
}

const std::string& SoundController::ClipOf(BGM bgm) const {
  switch (bgm) {
  case BGM::MENU:
    return menuBg;
  case BGM::GAMEPLAY1:
    return gameBg1;
  case BGM::GAMEPLAY2:
    return gameBg2;
  case BGM::GAMEPLAY3:
    return gameBg3;
  case BGM::BONUS:
    break;
  }
  return bonusBg;
}

// Asking for the tune that plays starts it again from its beginning; there is no cross-fade.
void SoundController::PlayBg(BGM bgm) {
  if (held_) {
    askedWhileHeld_ = bgm;
    return;
  }
  auto* a = audio();
  if (!a) return;
  if (a->IsPlaying(bgMusic)) a->Stop(bgMusic);
  a->SetClip(bgMusic, ClipOf(bgm));
  a->Play(bgMusic);
  current_ = bgm;
}

std::optional<SoundController::BGM> SoundController::PlayingBg() const {
  auto* a = audio();
  // Stopping the music does not clear current_, so the source itself is asked whether it still
  // plays.
  if (!a || !current_ || !a->IsPlaying(bgMusic)) return std::nullopt;
  return current_;
}

bool SoundController::IsMusicOn() const {
  auto* a = audio();
  return a && !a->IsMuted(bgMusic);
}

bool SoundController::IsSoundOn() const {
  auto* a = audio();
  return a && !a->IsMuted(sfx);
}

void SoundController::UpdateMusic(bool isOn) {
  if (auto* a = audio(); a && !held_) a->SetMute(bgMusic, !isOn);
}

void SoundController::UpdateSfx(bool isOn) {
  if (auto* a = audio(); a && !held_) a->SetMute(sfx, !isOn);
}

void SoundController::Hold(bool hold) {
  if (hold == held_) return;
  // Must change before PlayBg is called below, which would otherwise store the tune again instead
  // of starting it.
  held_ = hold;
  if (hold) {
    askedWhileHeld_.reset();
    return;
  }
  if (askedWhileHeld_) PlayBg(*askedWhileHeld_);
  askedWhileHeld_.reset();
}

} // namespace pondle
