#include "ui/FlyText.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include <utility>

namespace pondle {

void FlyText::SetText(const std::string& msg, bool showIcon) {
  if (showIcon && combo) combo->gameObject().SetActive(true);
  if (message) message->text = msg;
  if (AnimateTxt) {
    const engine::AnimationSet* set = AnimateTxt->GetAnimationSet();
    if (set && !set->states.empty()) AnimateTxt->Play(set->states.front().name);
  }
  isStarted = true;
}

void FlyText::Update() {
  if (!isStarted || gameObject().IsDestroyed()) return;
  // Without an animator there is no clip to wait for: the message goes at once. The clip may hand over
  // to its fading tail ("FlyingText out"), which the message waits out too.
  if (AnimateTxt && (AnimateTxt->IsPlaying("FlyingText") || AnimateTxt->IsPlaying("FlyingText out"))) return;
  engine().Destroy(gameObject());
}

engine::Sequence FlyText::GenFlyingMessage(engine::Engine& engine, engine::Template flyText, engine::GameObject* behind,
                                           std::string msg, engine::Vec2 position, bool isCombo, float delay) {
  // `behind` may go while we wait; look it up again by its id afterwards.
  std::uint64_t behindId = behind ? behind->Id() : 0;
  if (delay > 0)
    co_await engine::WaitSeconds(delay);
  else
    co_await engine::WaitFrame();
  engine::GameObject* parent = behindId ? engine.FindObject(behindId) : nullptr;
  if (parent && parent->IsDestroyed()) parent = nullptr;
  engine::GameObject& copy = engine.Instantiate(flyText, parent);
  if (auto* rt = copy.GetComponent<engine::RectTransform>()) rt->anchorMin = rt->anchorMax = position;
  if (auto* fly = copy.GetComponentInChildren<FlyText>(true)) fly->SetText(msg, isCombo);
}

} // namespace pondle
