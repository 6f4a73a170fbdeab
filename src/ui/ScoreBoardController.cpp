#include "ui/ScoreBoardController.h"
#include "data/DataManager.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include "services/SoundController.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

namespace pondle {

namespace {

// Truncates towards zero, saturating at the int range: a float at INT_MAX rounds up to 2^31, which
// a plain cast would not survive.
int TruncToInt(float value) {
  double v = std::clamp(double(value), double(INT_MIN), double(INT_MAX));
  return int(v);
}

} // namespace

void ScoreBoardController::Show(int score, bool isBonus, bool countBonus) {
  // Widened: a large bonus times the balance step would wrap an int.
  std::int64_t points = std::int64_t(score) * DataManager::GetInstance().config.balance_step;
  this->score = int(std::clamp<std::int64_t>(points, INT_MIN, INT_MAX));
  gameObject().SetActive(true);
  this->isBonus = isBonus;
  if (title) title->text = engine().Texts().Get(isBonus ? "end.bonusStage" : "end.congratulations");
  if (redeem) redeem->gameObject().SetActive(isBonus);
  if (tips) tips->SetActive(isBonus);
  if (button) button->gameObject().SetActive(!isBonus);
  if (stepRemaining) {
    stepRemaining->gameObject().SetActive(countBonus);
    if (countBonus)
      stepRemaining->text = engine().Texts().Get("end.bonusPoints", {{"points", std::to_string(this->score)}});
  }
  doneScore = 0;
  finish = false;
}

int ScoreBoardController::UpdateScoreRemaining(float deltaTime) {
  float target = float(score);
  // A board whose count takes no time has nothing to wait for.
  float next = time > 0 ? doneScore + (deltaTime / time) * target : target;
  if (next >= target) {
    finish = true;
    doneScore = target;
  } else {
    doneScore = next;
  }
  int counted = TruncToInt(doneScore);
  // The bonus line and the score label move by the same whole points, so together they always show
  // the full amount.
  if (stepRemaining)
    stepRemaining->text =
        engine().Texts().Get("end.bonusPoints", {{"points", std::to_string(std::int64_t(score) - counted)}});
  return counted;
}

void ScoreBoardController::TriggerContinue() {
  if (isBonus) {
    if (redeem) redeem->gameObject().SetActive(false);
    if (tips) tips->SetActive(false);
    return;
  }
  if (SoundController::Instance) SoundController::Instance->PlaySFX(SoundController::SFX::SCORE_COUNT);
  if (button) button->gameObject().SetActive(false);
}

void ScoreBoardController::Close() { gameObject().SetActive(false); }

} // namespace pondle
