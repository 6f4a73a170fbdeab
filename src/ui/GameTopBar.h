#pragma once
#include "engine/Component.h"
#include "engine/Sequence.h"
#include <string>
#include <vector>

namespace pondle::engine {
class Animator;
class Text;
} // namespace pondle::engine

namespace pondle {

struct LevelModel;
class StateController;

// The strip at the top of the play screen: the step budget, the combo meter and up to three target
// indicators. It only shows what the game controller tells it; it keeps no game state.
class GameTopBar : public engine::Component {
public:
  engine::Animator* stepAnimator = nullptr; // plays "deduct" on the step counter
  engine::Text* stepTxt = nullptr;          // the step budget
  // scene values: the budget's largest font and the width it must keep to inside the round badge; longer
  // numbers get a smaller font, down to the smallest the layout uses
  float stepFontSize = 50;
  float stepMinFontSize = 24;
  float stepTextWidth = 80;
  engine::Text* transition = nullptr;             // the step-grant caption
  engine::Animator* transitionAnimator = nullptr; // plays the caption's "transition"
  StateController* bonus = nullptr;               // the combo meter
  std::vector<StateController*> achivements;      // target indicators for the first, second and third target
  int lowSteps = 10; // at or below this budget the step badge beats ("low") to warn the player

  // The budget shown; at or below lowSteps the badge keeps beating until it rises again.
  void UpdateStep(int step);
  // Restarts "deduct" from its beginning.
  void StepDeducting();
  // The grant shows on the caption at once; the caption clears and the budget shows one second
  // later. The bar owns that wait, so the controller cancelling its own sequences leaves it running.
  void UpdateStepWithTransition(int step, int bonus);
  // Target slot `achivement` as caught/max, never above max; ticked once max is reached. An index
  // outside `achivements` changes nothing.
  void UpdateCaught(int caught, int max, int achivement);
  // The combo meter in percent, shown at 100 at most.
  void UpdateBonus(int progress);
  // Returns all three indicators to counting and gives each used target its icon: `combo` for a
  // "Combo" target, otherwise the monster picture of the kind's number. Unused slots are hidden;
  // the first slot never is.
  void SetupAchivement(const LevelModel& level, const std::vector<std::string>& monsterSprites,
                       const std::string& combo);
  void Hide();
  void Show();

  void Update() override;

private:
  bool low_ = false;
  engine::Sequence TransitionStep(int step);
  void SetIcon(StateController& slot, const std::string& target, const std::vector<std::string>& monsterSprites,
               const std::string& combo);
};

} // namespace pondle
