#include "ui/LineNotice.h"
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include <cmath>

namespace pondle {

void LineNotice::Awake() {
  rect_ = gameObject().GetComponent<engine::RectTransform>();
  if (rect_) restX_ = rect_->anchoredPosition.x;
}

void LineNotice::Show(const std::string& text) {
  if (message) message->text = text;
  if (animator) animator->Play("notice");
  shaking_ = shakeFor;
  ++timesShown_;
  gameObject().SetActive(true);
}

const std::string& LineNotice::Text() const {
  static const std::string none;
  return message ? message->text : none;
}

void LineNotice::Update() {
  // The text goes once its clip is over, so the snapshot and the screen agree.
  if (animator && animator->CurrentState() == "idle" && message && !message->text.empty()) message->text.clear();
  if (!rect_) return;
  // Less motion: the notice stands still for its whole time.
  if (shaking_ <= 0 || engine().ReduceMotion()) {
    shaking_ = 0;
    rect_->anchoredPosition.x = restX_;
    return;
  }
  shaking_ = std::max(0.0f, shaking_ - engine().UnscaledDeltaTime());
  // A few fast swings that die away.
  float t = shakeFor - shaking_;
  float fade = shakeFor > 0 ? shaking_ / shakeFor : 0;
  rect_->anchoredPosition.x = restX_ + shakeWidth * fade * std::sin(t * 2 * 3.14159265f * 9);
}

} // namespace pondle
