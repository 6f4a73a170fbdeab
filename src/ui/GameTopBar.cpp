/*
 * Turns the counts, target names and sprite lists a caller hands in into labels, bars, icons and
 * animator states. SetupAchivement resets the indicators and picks their icons for a level;
 * UpdateCaught then fills one indicator as its count rises. UpdateStep, called directly or a
 * second late through UpdateStepWithTransition, writes the budget and sets low_, the flag Update
 * reads to start or stop the badge's beat. Null scene pointers are skipped.
 */
#include "ui/GameTopBar.h"
#include "data/LevelModel.h"
#include "data/Util.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "platform/Log.h"
#include "ui/StateController.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace pondle {

void GameTopBar::UpdateStep(int step) {
  if (stepTxt) {
    stepTxt->text = std::to_string(step);
    // A digit of the bold rounded face is about 0.65 em wide.
    float fits = stepTextWidth / (0.65f * float(stepTxt->text.size()));
    // With the default sizes, two digits would fit at 61 and are held to 50, three get 80 / 1.95,
    // floored to 41, and six would get 20 but stop at 24.
    stepTxt->fontSize = std::clamp(std::floor(fits), stepMinFontSize, stepFontSize);
  }
  // Set outside the label check, so the beat works even when the scene has no step label.
  low_ = step <= lowSteps;
}

void GameTopBar::Update() {
  if (!stepAnimator) return;
  // The step-loss pulse plays out first; the beat takes over once it is back to rest.
  const std::string& state = stepAnimator->CurrentState();
  // Acting only from "idle" or "low" leaves a running "deduct" alone and keeps the beat from
  // restarting on each update.
  if (low_ && state == "idle")
    stepAnimator->Play("low");
  else if (!low_ && state == "low")
    stepAnimator->Play("idle");
}

void GameTopBar::StepDeducting() {
  if (stepAnimator) stepAnimator->Play("deduct");
}

void GameTopBar::UpdateStepWithTransition(int step, int bonus) {
  if (transition) transition->text = std::to_string(bonus);
  if (transitionAnimator) transitionAnimator->Play("transition");
  engine().StartSequence(*this, TransitionStep(step));
}

// `step` is taken by value because the coroutine still needs it after the caller has returned.
engine::Sequence GameTopBar::TransitionStep(int step) {
  co_await engine::WaitSeconds(1);
  if (transition) transition->text = "";
  UpdateStep(step);
}

void GameTopBar::UpdateCaught(int caught, int max, int achivement) {
  caught = std::min(caught, max);
  // SetupAchivement relies on this check: it calls in for slots the scene may not have, or may
  // have left null.
  if (achivement < 0 || std::size_t(achivement) >= achivements.size() || !achivements[achivement]) return;
  StateController& slot = *achivements[achivement];
  if (slot.label) slot.label->text = std::to_string(caught) + "/" + std::to_string(max);
  // A required count of 0 (or less) is met from the start; it shows a full bar rather than 0/0's NaN.
  slot.UpdateProgress(max > 0 ? std::clamp(float(caught) / float(max), 0.f, 1.f) : 1.f);
  // Runs on each call at or above max, so a required count of 0 is ticked by the first
  // UpdateCaught(0, ...).
  if (caught >= max) slot.Tick();
}

void GameTopBar::UpdateBonus(int progress) {
  if (!bonus) return;
  int p = std::min(progress, 100);
  if (bonus->label) bonus->label->text = std::to_string(p) + "%";
  bonus->UpdateProgress(std::clamp(float(p) / 100.f, 0.f, 1.f));
}

void GameTopBar::SetIcon(StateController& slot, const std::string& target,
                         const std::vector<std::string>& monsterSprites, const std::string& combo) {
  if (!slot.image) return;
  if (target == "Combo") {
    slot.image->sprite = combo;
    return;
  }
  int id = Util::GetMonsterId(target, engine().platform.log);
  if (id >= 0 && std::size_t(id) < monsterSprites.size()) {
    slot.image->sprite = monsterSprites[id];
    return;
  }
  // A kind whose number has no picture: the target still counts, under a blank icon.
  if (engine().platform.log) engine().platform.log->Error("GameTopBar: no picture for target kind \"" + target + "\"");
  slot.image->sprite = "";
}

void GameTopBar::SetupAchivement(const LevelModel& level, const std::vector<std::string>& monsterSprites,
                                 const std::string& combo) {
  // Must come before the UpdateCaught calls below: a required count of 0 ticks its slot there, and
  // a later UnTick would undo it.
  for (std::size_t i = 0; i < achivements.size() && i < 3; ++i)
    if (achivements[i]) achivements[i]->UnTick();
  const Achivement& a = level.achivement;
  auto slot = [this](std::size_t i) { return i < achivements.size() ? achivements[i] : nullptr; };

  if (auto* first = slot(0)) SetIcon(*first, a.first, monsterSprites, combo);
  UpdateCaught(0, a.first_count, 0);
  // An empty second target ends the setup, so a third one named without it is hidden as well.
  if (a.second.empty()) {
    if (auto* s = slot(1)) s->Hide();
    if (auto* s = slot(2)) s->Hide();
    return;
  }
  if (auto* second = slot(1)) {
    second->Show();
    SetIcon(*second, a.second, monsterSprites, combo);
  }
  UpdateCaught(0, a.second_count, 1);
  auto* third = slot(2);
  if (a.third.empty()) {
    if (third) third->Hide();
    return;
  }
  if (third) {
    third->Show();
    SetIcon(*third, a.third, monsterSprites, combo);
  }
  UpdateCaught(0, a.third_count, 2);
}

void GameTopBar::Hide() { gameObject().SetActive(false); }

void GameTopBar::Show() { gameObject().SetActive(true); }

} // namespace pondle
