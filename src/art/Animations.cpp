/*
 * Describes the game's animations as data: each function fills a new set with named states and
 * returns it as shared and read-only. A state gives its length, frames and scale, alpha or rise
 * ranges, and may name the state to follow in next. Those links are plain strings, so renaming a
 * state means changing every place that names it.
 */
#include "art/Animations.h"
#include "art/Catalog.h"

namespace pondle::art {

using engine::AnimationSet;
using engine::AnimationState;

// A one-second looping state. An empty sprite name adds no frame, which suits sets that animate
// only scale, alpha or rise.
static AnimationState Still(const std::string& name, const std::string& sprite) {
  AnimationState s;
  s.name = name;
  s.length = 1;
  s.loop = true;
  if (!sprite.empty()) s.frames = {sprite};
  return s;
}

// Numbers start at 0: ("gift/shaking", 4) gives gift/shaking/0 to gift/shaking/3. A count of 0
// gives an empty list.
static std::vector<std::string> Frames(const std::string& base, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(base + "/" + std::to_string(i));
  return out;
}

// Each facing gets a still state and a blink twin that leads back to it, so a blink does not lose
// the direction. From "Up", the "blink" transition names "blink Up", which lasts 0.15 seconds and
// has "Up" as next. All the twins share one blink picture.
std::shared_ptr<const AnimationSet> MonsterAnimation(const std::string& kind) {
  auto set = std::make_shared<AnimationSet>();
  set->name = "monster " + kind;
  const std::string base = MonsterSprite(kind);
  const std::string blink = base + "/blink";
  struct Facing {
    const char* state;
    std::string sprite;
  };
  const Facing facings[] = {
      {"Default", base}, {"right", base + "/right"}, {"Up", base + "/up"}, {"down", base + "/down"}};
  for (auto& f : facings) set->states.push_back(Still(f.state, f.sprite));
  for (auto& f : facings) {
    AnimationState shut;
    shut.name = std::string("blink ") + f.state;
    shut.length = 0.15f;
    shut.loop = false;
    shut.frames = {blink};
    shut.next = f.state;
    set->states.push_back(shut);
    set->transitions.push_back({"blink", f.state, shut.name});
  }
  return set;
}

// Four frames in 0.24 seconds, or 0.06 each when spread evenly.
std::shared_ptr<const AnimationSet> SawAnimation(const std::string& kind) {
  auto set = std::make_shared<AnimationSet>();
  set->name = "saw " + kind;
  AnimationState spin;
  spin.name = "Default";
  spin.length = 0.24f;
  spin.frames = Frames(KillerSprite(kind), 4);
  set->states.push_back(spin);
  return set;
}

// The rise state names no successor, so the move on to "Default" is not part of this data.
std::shared_ptr<const AnimationSet> ThornAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "thorn";
  AnimationState rise;
  rise.name = "rise";
  rise.length = 0.5f;
  rise.loop = false;
  rise.frames = Frames("obstacle/Ob01/rise", 4);
  set->states.push_back(rise);
  AnimationState active;
  active.name = "Default";
  active.length = 0.8f;
  active.frames = Frames("obstacle/Ob01/active", 2);
  set->states.push_back(active);
  return set;
}

std::shared_ptr<const AnimationSet> ThunderAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "thunder";
  AnimationState crackle;
  crackle.name = "Default";
  crackle.length = 0.4f;
  crackle.frames = Frames("dot/thunder", 4);
  set->states.push_back(crackle);
  return set;
}

// No state here has a next: the code that plays the set picks idle, shaking or empty by name.
std::shared_ptr<const AnimationSet> GiftAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "gift";
  set->states.push_back(Still("idle", "gift/box"));
  AnimationState shaking;
  shaking.name = "shaking";
  shaking.length = 0.6f;
  shaking.frames = Frames("gift/shaking", 4);
  set->states.push_back(shaking);
  set->states.push_back(Still("empty", "gift/empty"));
  return set;
}

// "deduct" is a single shrink from 1.45 to normal size that hands over to idle. "low" repeats its
// smaller pulse and has no next.
std::shared_ptr<const AnimationSet> DeductAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "deduct";
  set->states.push_back(Still("idle", ""));
  AnimationState deduct;
  deduct.name = "deduct";
  deduct.length = 0.35f;
  deduct.loop = false;
  deduct.scaleFrom = 1.45f;
  deduct.scaleTo = 1;
  deduct.next = "idle";
  set->states.push_back(deduct);
  AnimationState low;
  low.name = "low";
  low.length = 0.6f;
  low.loop = true;
  low.scaleFrom = 1.16f;
  low.scaleTo = 1;
  set->states.push_back(low);
  return set;
}

std::shared_ptr<const AnimationSet> TransitionAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "transition";
  AnimationState idle = Still("idle", "");
  // Zero alpha at both ends keeps the object invisible between runs.
  idle.alphaFrom = idle.alphaTo = 0;
  set->states.push_back(idle);
  AnimationState in;
  in.name = "transition";
  in.length = 0.35f;
  in.loop = false;
  in.scaleFrom = 0.4f;
  in.alphaFrom = 0;
  in.next = "transition hold";
  set->states.push_back(in);
  AnimationState hold = Still("transition hold", "");
  // Still makes a looping one-second state, so length and loop are both overridden here for the
  // chain to move on. One run takes 0.35 + 0.8 + 0.35 = 1.5 seconds before idle.
  hold.length = 0.8f;
  hold.loop = false;
  hold.next = "transition out";
  set->states.push_back(hold);
  AnimationState out;
  out.name = "transition out";
  out.length = 0.35f;
  out.loop = false;
  out.scaleTo = 1.3f;
  out.alphaTo = 0;
  out.next = "idle";
  set->states.push_back(out);
  return set;
}

std::shared_ptr<const AnimationSet> FlyingTextAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "FlyingText";
  AnimationState fly;
  fly.name = "FlyingText";
  fly.length = 0.8f;
  fly.loop = false;
  fly.scaleFrom = 1.35f;
  fly.scaleTo = 1;
  fly.riseTo = 20;
  fly.next = "FlyingText out";
  set->states.push_back(fly);
  AnimationState out;
  out.name = "FlyingText out";
  out.length = 0.35f;
  out.loop = false;
  out.alphaTo = 0;
  // Starts at the height where the first state ended, so the text does not jump between the two;
  // it fades while climbing from 20 to 90.
  out.riseFrom = 20;
  out.riseTo = 90;
  set->states.push_back(out);
  return set;
}

// Grows from 0.5 to 1.7 while fading to nothing, so it ends invisible without needing an idle
// state.
std::shared_ptr<const AnimationSet> BurstAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "burst";
  AnimationState burst;
  burst.name = "burst";
  burst.length = 0.4f;
  burst.loop = false;
  burst.scaleFrom = 0.5f;
  burst.scaleTo = 1.7f;
  burst.alphaTo = 0;
  set->states.push_back(burst);
  return set;
}

// Shown for 1 second, then faded out over 0.3, then back to an idle state that is fully
// transparent.
std::shared_ptr<const AnimationSet> NoticeAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "notice";
  AnimationState idle = Still("idle", "");
  idle.alphaFrom = idle.alphaTo = 0;
  set->states.push_back(idle);
  AnimationState notice;
  notice.name = "notice";
  notice.length = 1.0f;
  notice.loop = false;
  notice.scaleFrom = 1.25f;
  notice.scaleTo = 1;
  notice.next = "notice out";
  set->states.push_back(notice);
  AnimationState out;
  out.name = "notice out";
  out.length = 0.3f;
  out.loop = false;
  out.alphaTo = 0;
  out.next = "idle";
  set->states.push_back(out);
  return set;
}

// Unlike in the notice set, idle leaves alpha alone, so the object is not hidden before or after
// the pop.
std::shared_ptr<const AnimationSet> PopAnimation() {
  auto set = std::make_shared<AnimationSet>();
  set->name = "pop";
  set->states.push_back(Still("idle", ""));
  AnimationState pop;
  pop.name = "pop";
  pop.length = 0.4f;
  pop.loop = false;
  pop.scaleFrom = 1.5f;
  pop.next = "idle";
  set->states.push_back(pop);
  return set;
}

} // namespace pondle::art
