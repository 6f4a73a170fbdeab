#pragma once
#include "engine/Component.h"
#include <functional>

namespace pondle::engine {
class Text;
} // namespace pondle::engine

namespace pondle {

// The countdown of the bonus stage, shown as MM:SS (whole seconds left, rounded down). It counts
// only while shown, so a hidden bar neither counts nor calls back.
class BonusGameBar : public engine::Component {
public:
  using BonusEnd = std::function<void()>;

  engine::Text* timeTxt = nullptr;
  BonusEnd bonusEnd; // called once per SetTime, in the frame the time runs out; skipped when empty

  // Starts a countdown of `seconds` and shows the bar. A count of 0 or less is a stage already
  // over: it reads 00:00 and calls back in the next frame, so the stage cannot hang.
  void SetTime(int seconds);
  void Hide();
  float CurrentSec() const { return currentSec; }

  void Update() override;

private:
  void UpdateTime();
  float currentSec = 0;
  bool endPending_ = false;
};

} // namespace pondle
