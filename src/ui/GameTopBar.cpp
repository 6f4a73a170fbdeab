#include "ui/GameTopBar.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include "ui/StateController.h"
#include <algorithm>
#include <string>

namespace pondle {

void GameTopBar::UpdateStep(int step) {
  if (stepTxt) stepTxt->text = std::to_string(step);
}

void GameTopBar::StepDeducting() {
  if (stepAnimator) stepAnimator->Play("deduct");
}

void GameTopBar::UpdateStepWithTransition(int step, int bonus) {
  if (transition) transition->text = std::to_string(bonus);
  if (transitionAnimator) transitionAnimator->Play("transition");
  engine().StartSequence(*this, TransitionStep(step));
}

engine::Sequence GameTopBar::TransitionStep(int step) {
  co_await engine::WaitSeconds(1);
  if (transition) transition->text = "";
  UpdateStep(step);
}

void GameTopBar::UpdateCaught(int caught, int max, int achivement) {
  caught = std::min(caught, max);
  if (achivement < 0 || std::size_t(achivement) >= achivements.size() || !achivements[achivement]) return;
  StateController& slot = *achivements[achivement];
  if (slot.label) slot.label->text = std::to_string(caught) + "/" + std::to_string(max);
  // A required count of 0 (or less) is met from the start; it shows a full bar rather than 0/0's NaN.
  slot.UpdateProgress(max > 0 ? std::clamp(float(caught) / float(max), 0.f, 1.f) : 1.f);
  if (caught >= max) slot.Tick();
}

void GameTopBar::UpdateBonus(int progress) {
  if (!bonus) return;
  int p = std::min(progress, 100);
  if (bonus->label) bonus->label->text = std::to_string(p) + "%";
  bonus->UpdateProgress(std::clamp(float(p) / 100.f, 0.f, 1.f));
}

void GameTopBar::Hide() { gameObject().SetActive(false); }

void GameTopBar::Show() { gameObject().SetActive(true); }

} // namespace pondle
