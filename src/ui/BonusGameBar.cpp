/*
 * Runs the bonus stage's countdown: SetTime loads it, Update takes off each frame's time and calls
 * bonusEnd on reaching zero, and UpdateTime redraws the label.
 */
#include "ui/BonusGameBar.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include <string>

namespace pondle {

void BonusGameBar::SetTime(int seconds) {
  currentSec = seconds > 0 ? float(seconds) : 0.f;
  endPending_ = seconds <= 0;
  gameObject().SetActive(true);
  UpdateTime(); // the full time shows at once, also while the stage holds its clock
}

void BonusGameBar::Hide() { gameObject().SetActive(false); }

void BonusGameBar::Update() {
  // The flag is cleared before the call, so a SetTime made inside bonusEnd keeps its effect.
  if (endPending_) {
    endPending_ = false;
    if (bonusEnd) bonusEnd();
    UpdateTime();
    return;
  }
  // At zero the bar rests here, so bonusEnd isn't called again.
  if (!(currentSec > 0)) return;
  currentSec -= engine().DeltaTime();
  if (currentSec <= 0) {
    currentSec = 0;
    if (bonusEnd) bonusEnd();
  }
  UpdateTime();
}

static std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

void BonusGameBar::UpdateTime() {
  if (!timeTxt) return;
  int minutes = int(currentSec / 60);
  // 125.9 seconds left reads "02:05".
  int seconds = int(currentSec) % 60;
  timeTxt->text = TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

} // namespace pondle
