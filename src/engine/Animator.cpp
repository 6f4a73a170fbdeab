/*
 * Steps a clock through the current clip and turns it into a sprite and motion values. Switching
 * clips goes through Play, which resets the clock and writes the first frame; triggers, clip ends
 * and new sets all end there. Scale, alpha and rise are computed on request from the same
 * normalized time.
 */
#include "engine/Animator.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/SpriteRenderer.h"
#include <algorithm>

namespace pondle::engine {

void Animator::SetAnimationSet(std::shared_ptr<const AnimationSet> set) {
  set_ = std::move(set);
  state_.clear();
  // Points into the previous set, which the assignment above may have freed, so it is cleared even
  // if the new set is null or empty.
  current_ = nullptr;
  time_ = 0;
  if (set_ && !set_->states.empty()) Play(set_->states.front().name);
}

void Animator::Play(const std::string& state) {
  const AnimationState* clip = set_ ? set_->Find(state) : nullptr;
  if (!clip) return;
  state_ = state;
  current_ = clip;
  time_ = 0;
  ApplyFrame();
}

void Animator::SetTrigger(const std::string& trigger) {
  if (!set_) return;
  for (auto& t : set_->transitions)
    if (t.trigger == trigger && (t.from.empty() || t.from == state_)) {
      Play(t.to);
      return;
    }
}

bool Animator::IsPlaying(const std::string& state) const {
  const AnimationState* s = Current();
  return s && s->name == state && (s->loop || time_ < s->length);
}

float Animator::NormalizedTime() const {
  const AnimationState* s = Current();
  if (!s || s->length <= 0) return 1;
  float t = time_ / s->length;
  // Looping keeps the fraction: 2.5 s into a 1 s clip gives 0.5.
  return s->loop ? t - float(int(t)) : std::min(t, 1.0f);
}

static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Animator::CurrentScale() const {
  const AnimationState* s = Current();
  return s ? Lerp(s->scaleFrom, s->scaleTo, NormalizedTime()) : 1;
}
float Animator::CurrentAlpha() const {
  const AnimationState* s = Current();
  return s ? Lerp(s->alphaFrom, s->alphaTo, NormalizedTime()) : 1;
}
float Animator::CurrentRise() const {
  const AnimationState* s = Current();
  return s ? Lerp(s->riseFrom, s->riseTo, NormalizedTime()) : 0;
}

void Animator::Advance(float seconds) {
  const AnimationState* s = Current();
  if (!s) return;
  time_ += seconds;
  if (!s->loop && time_ >= s->length && !s->next.empty() && set_->Find(s->next)) {
    // Carries the overshoot on: 0.9 s plus 0.3 s in a 1 s clip starts the next at 0.2 s.
    float over = time_ - s->length;
    Play(s->next);
    time_ = over;
  }
  ApplyFrame();
}

void Animator::ApplyFrame() {
  const AnimationState* s = Current();
  if (!s || s->frames.empty()) return;
  std::size_t n = s->frames.size();
  // With 4 frames, progress 0.55 gives index 2; a finished clip's 1.0 would give 4, so it is
  // capped at 3.
  std::size_t index = std::min(n - 1, std::size_t(NormalizedTime() * float(n)));
  const std::string& sprite = s->frames[index];
  if (componentsSeen_ != gameObject().Components().size()) {
    componentsSeen_ = gameObject().Components().size();
    renderer_ = gameObject().GetComponent<SpriteRenderer>();
    image_ = gameObject().GetComponent<Image>();
  }
  if (renderer_) renderer_->sprite = sprite;
  if (image_) image_->sprite = sprite;
}

void Animator::Awake() {
  if (set_ && state_.empty() && !set_->states.empty()) Play(set_->states.front().name);
}

void Animator::Update() { Advance(engine().DeltaTime()); }

} // namespace pondle::engine
