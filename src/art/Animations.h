#pragma once
#include "engine/AnimationSet.h"
#include <memory>
#include <string>

// Ready-made animation sets whose frames are the art's own sprites (art/Catalog.h), so that the
// scene builders need not spell frame names. Each call makes a fresh shared set.
namespace pondle::art {

// Catchable and bonus monsters: states "Default", "right", "Up", "down" (left is "right" mirrored by
// the walker), each with a blink state reached by the trigger "blink" that returns to it.
std::shared_ptr<const engine::AnimationSet> MonsterAnimation(const std::string& kind);
// A killer's saw: one looping state "Default" spinning.
std::shared_ptr<const engine::AnimationSet> SawAnimation(const std::string& kind);
// Thorns: "rise" first (0.5 s, holds on its last frame), then "Default" (active, looping).
std::shared_ptr<const engine::AnimationSet> ThornAnimation();
// An electrified dot: one looping state "Default" crackling through "dot/thunder/*".
std::shared_ptr<const engine::AnimationSet> ThunderAnimation();
// The menu's gift box: "idle" (closed), "shaking" (looping), "empty" (opened).
std::shared_ptr<const engine::AnimationSet> GiftAnimation();
// The step counter: "idle", "deduct" (a short pulse that returns to "idle"), and "low" (a looping
// heartbeat while the steps run low).
std::shared_ptr<const engine::AnimationSet> DeductAnimation();
// The level caption: "idle" (hidden), and "transition" (grows in, holds, fades out; 1.5 s).
std::shared_ptr<const engine::AnimationSet> TransitionAnimation();
// A flying message: "FlyingText" (pops in large and holds, readable, 0.8 s), then "FlyingText out"
// (rises and fades, 0.35 s); neither loops.
std::shared_ptr<const engine::AnimationSet> FlyingTextAnimation();
// The pop where a caught monster stood: "burst" (grows and fades, 0.4 s, does not loop).
std::shared_ptr<const engine::AnimationSet> BurstAnimation();
// A line's drop reason: "idle" (hidden), "notice" (pops in and holds, 1 s), "notice out" (fades, 0.3 s).
std::shared_ptr<const engine::AnimationSet> NoticeAnimation();
// A step-gift caption or any label that should pop once: "idle", "pop" (0.4 s).
std::shared_ptr<const engine::AnimationSet> PopAnimation();

} // namespace pondle::art
