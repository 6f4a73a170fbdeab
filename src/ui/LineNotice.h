#pragma once
#include "engine/Component.h"
#include <string>

namespace pondle::engine {
class Animator;
class RectTransform;
class Text;
} // namespace pondle::engine

namespace pondle {

// Says why a line ended without scoring ("Line too long", "Not enough steps", ...): the text shakes
// sideways for a moment, stays readable and then fades (its animator's clip "notice").
class LineNotice : public engine::Component {
public:
  engine::Text* message = nullptr;
  engine::Animator* animator = nullptr;
  float shakeFor = 0.35f; // seconds
  float shakeWidth = 14;  // UI units either side

  void Show(const std::string& text);
  int TimesShown() const { return timesShown_; } // a reason said again counts again
  const std::string& Text() const;

  void Awake() override;
  void Update() override;

private:
  engine::RectTransform* rect_ = nullptr;
  float restX_ = 0;
  float shaking_ = 0;
  int timesShown_ = 0;
};

} // namespace pondle
