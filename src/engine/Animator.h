#pragma once
#include "engine/AnimationSet.h"
#include "engine/Component.h"
#include <cstddef>
#include <memory>
#include <string>

namespace pondle::engine {

class Image;
class SpriteRenderer;

// Plays the named states of an animation set. When its object has a SpriteRenderer or an Image,
// the current frame's sprite is written into it each frame.
class Animator : public Component {
public:
  // The set to play; starts its default state. Shared, never changed by the animator.
  void SetAnimationSet(std::shared_ptr<const AnimationSet> set);
  const AnimationSet* GetAnimationSet() const { return set_.get(); }
  // Plays a state from its start; an unknown name is ignored.
  void Play(const std::string& state);
  // Takes the first transition of the set for this trigger that leaves the current state.
  void SetTrigger(const std::string& trigger);
  // True while `state` is current and has not run to its end (a looping state always plays).
  bool IsPlaying(const std::string& state) const;
  const std::string& CurrentState() const { return state_; }
  float StateTime() const { return time_; }
  // Progress through the current clip, 0 to 1.
  float NormalizedTime() const;
  // The motion of the current clip at this moment (see AnimationState).
  float CurrentScale() const;
  float CurrentAlpha() const;
  float CurrentRise() const;
  // Advances by `seconds`; called by the per-frame step with the frame's duration.
  void Advance(float seconds);

  void Awake() override;
  void Update() override;

private:
  const AnimationState* Current() const { return current_; }
  void ApplyFrame();
  std::shared_ptr<const AnimationSet> set_;
  std::string state_;
  const AnimationState* current_ = nullptr; // state_'s clip in set_ (the set is never changed while held)
  float time_ = 0;
  // Where frames go, looked up again only when the object gained a component (components are never removed).
  SpriteRenderer* renderer_ = nullptr;
  Image* image_ = nullptr;
  std::size_t componentsSeen_ = 0;
};

} // namespace pondle::engine
