/*
 * Ties the settings panel's controls to the sound object, the engine and the device's prefs, and
 * its buttons to other panels and scenes. Awake loads the current settings into the controls
 * before the player can change them. Closing, the guide and the credits all end in Done, which
 * tells the opener and removes the panel.
 */
#include "ui/SettingController.h"
#include "engine/Engine.h"
#include "services/SoundController.h"
#include "text/Languages.h"
#include "ui/YesNoController.h"
#include <algorithm>

namespace pondle {

void SettingController::Awake() {
  // Without a sound object (a scene opened straight, skipping start-up) both show on and change nothing.
  SoundController* soundObject = SoundController::Instance;
  if (music) music->SetUp(soundObject ? soundObject->IsMusicOn() : true, [this](bool isOn) { MusicToggle(isOn); });
  if (sound) sound->SetUp(soundObject ? soundObject->IsSoundOn() : true, [this](bool isOn) { SoundToggle(isOn); });
  if (reduceMotion) {
    // Set without notifying, so opening the panel stores no choice; the face is therefore set by
    // hand below.
    reduceMotion->SetIsOnWithoutNotify(engine().ReduceMotion());
    reduceMotion->onValueChanged = [this](bool isOn) { ReduceMotionToggle(isOn); };
    if (reduceMotionFace) reduceMotionFace->sprite = engine().ReduceMotion() ? tickOn : tickOff;
  }
  if (languageLabel)
    languageLabel->text = engine().Texts().Get("settings.language", {{"name", engine().Texts().Name()}});
}

void SettingController::ReduceMotionToggle(bool isOn) {
  engine().SetReduceMotion(isOn);
  if (engine().platform.prefs) engine().platform.prefs->SetInt(ReduceMotionKey, isOn ? 1 : 0);
  if (reduceMotionFace) reduceMotionFace->sprite = isOn ? tickOn : tickOff;
}

void SettingController::AddListener(Closed closed_) { closed = std::move(closed_); }

void SettingController::NextLanguage() {
  const auto& languages = text::BuiltinLanguages();
  // Finds the current language by its catalogue's address. With three languages, index 0 leads to
  // 1, and index 2 wraps to 0; a catalogue not in the list also leads to 0.
  auto at = std::find(languages.begin(), languages.end(), &engine().Texts());
  const text::Catalogue* next = at == languages.end() || at + 1 == languages.end() ? languages.front() : *(at + 1);
  // Runs a copy, which stays valid even if the callback replaces chooseLanguage or removes this
  // panel.
  if (auto run = chooseLanguage) run(*next);
}

void SettingController::MusicToggle(bool isOn) {
  if (auto* s = SoundController::Instance) s->UpdateMusic(isOn);
}

void SettingController::SoundToggle(bool isOn) {
  if (auto* s = SoundController::Instance) s->UpdateSfx(isOn);
}

void SettingController::QuitGame() {
  if (isMenu) {
    if (auto* app = engine().platform.app) app->Quit();
    return;
  }
  // One tap must not end a run: the same question as the game's own leave control.
  engine::Engine& engine = this->engine();
  // With no question template to ask with, the game is left at once.
  if (!leaveQuestion) {
    engine.OpenScene("Menu");
    return;
  }
  // The answer captures the engine, not this, so it does not depend on the settings panel still
  // existing. A no changes nothing here.
  if (auto* question = engine.Instantiate(leaveQuestion).GetComponent<YesNoController>())
    question->SetUp(leaveTitle, leaveText, [&engine](bool yes) {
      if (yes) engine.OpenScene("Menu");
    });
}

void SettingController::Done() {
  Closed run = std::move(closed);
  // A moved-from std::function may still hold something, so it is emptied explicitly; a listener
  // that calls Done again then finds nothing to run.
  closed = nullptr;
  if (run) run();
  engine().Destroy(gameObject());
}

void SettingController::CallGuide() {
  engine().StartSequence(*this, UserGuide());
  Done();
}

void SettingController::CallCredits() {
  engine().StartSequence(*this, ShowCredits());
  Done();
}

void SettingController::CallMove() {
  if (moveAccount) engine().Instantiate(moveAccount);
}

void SettingController::CallName() {
  if (chooseName) engine().Instantiate(chooseName);
}

// Both do their work in their first step; the frame they wait for never comes, since Done removes the
// panel that runs them.
engine::Sequence SettingController::UserGuide() {
  engine().Instantiate(guide);
  co_await engine::WaitFrame();
}

engine::Sequence SettingController::ShowCredits() {
  engine().Instantiate(credits);
  co_await engine::WaitFrame();
}

} // namespace pondle
