/*
 * Keeps the tutorial's tick box, its picture and the stored tips preference in step.
 */
#include "ui/TutorialController.h"
#include "engine/Engine.h"

namespace pondle {

bool TutorialController::TipsWanted(platform::Prefs& prefs) {
  return !prefs.HasKey(TipsKey) || prefs.GetInt(TipsKey) == 1;
}

void TutorialController::Awake() {
  platform::Prefs* prefs = engine().platform.prefs;
  // Must come before the tick is read below, so that it shows off on this first opening. A choice
  // already stored, 1 or 0, is left alone.
  if (once && prefs && !prefs->HasKey(TipsKey)) prefs->SetInt(TipsKey, 0);
  if (tick) {
    // Without the key the tick keeps the template's state.
    if (prefs && prefs->HasKey(TipsKey)) tick->SetIsOnWithoutNotify(prefs->GetInt(TipsKey) == 1);
    tick->onValueChanged = [this](bool on) {
      if (auto* p = engine().platform.prefs) p->SetInt(TipsKey, on ? 1 : 0);
      ShowTick();
    };
  }
  ShowTick();
}

void TutorialController::CloseBtn() { engine().Destroy(gameObject()); }

void TutorialController::ShowTick() {
  if (tick && tickFace) tickFace->sprite = tick->IsOn() ? tickOn : tickOff;
}

} // namespace pondle
