/*
 * Checks the life of flying messages: a request starts a sequence on an owner component, the
 * sequence instantiates the template under a layer after its delay, and the message removes itself
 * when its animation ends. Tests find live messages by scanning the engine's objects, so what
 * counts is the number of FlyText components at that moment.
 */
#include "ui/FlyText.h"
#include "HudFixture.h"
#include "app/scenes/HudTemplates.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include <string>
#include <vector>

using namespace pondle;

namespace {

struct Flying : hudtest::HudFixture {
  engine::GameObject& behind = scenes::MakeFlyTextLayer(engine);
  engine::Component& owner = engine.CreateObject("owner").AddComponent<engine::Component>();
  engine::Template tmpl = scenes::FlyTextTemplate();

  // The sequence belongs to owner, so stopping the owner's sequences also cancels a message still
  // waiting for its delay.
  void Request(const std::string& msg, engine::Vec2 at, bool isCombo, float delay) {
    engine.StartSequence(owner, FlyText::GenFlyingMessage(engine, tmpl, &behind, msg, at, isCombo, delay));
  }
  std::vector<FlyText*> Messages() const {
    std::vector<FlyText*> out;
    for (auto* o : engine.Objects())
      if (auto* f = o->GetComponent<FlyText>()) out.push_back(f);
    return out;
  }
  // The length of the template's own clip and its fading tail, read from a copy that is then removed.
  float ClipLength() {
    // The template carries a FlyText itself, so a probe left alive would be counted by Messages().
    // The zero-length frame after Destroy passes no animation time.
    engine::GameObject& probe = engine.Instantiate(tmpl);
    const engine::AnimationSet* set = probe.GetComponent<engine::Animator>()->GetAnimationSet();
    float length = set->Find("FlyingText")->length;
    if (const engine::AnimationState* tail = set->Find("FlyingText out")) length += tail->length;
    engine.Destroy(probe);
    engine.Frame(0);
    return length;
  }
};

TEST_F(Flying, MessageAppearsNextFrameAtItsViewportPointAndGoesWhenItsClipEnds) {
  const float dt = 0.25f;
  // Adding 0.5 before the cast rounds to the nearest frame, so a quotient just under a whole
  // number is not cut down by one. A length of 1.5 s would give 6 frames.
  const int clipFrames = int(ClipLength() / dt + 0.5f);
  ASSERT_GT(clipFrames, 1);
  Request("+40", {0.25f, 0.75f}, false, 0);
  EXPECT_TRUE(Messages().empty());
  engine.Frame(dt);
  auto made = Messages();
  ASSERT_EQ(made.size(), 1u);
  FlyText& fly = *made[0];
  auto* rt = fly.gameObject().GetComponent<engine::RectTransform>();
  EXPECT_EQ(rt->anchorMin, engine::Vec2(0.25f, 0.75f));
  EXPECT_EQ(rt->anchorMax, engine::Vec2(0.25f, 0.75f));
  EXPECT_EQ(fly.gameObject().Parent(), &behind);
  EXPECT_EQ(fly.message->text, "+40");
  EXPECT_FALSE(fly.combo->gameObject().ActiveSelf());
  // The frame that made the message does not count towards its clip. With 6 clip frames, five more
  // leave it in its fading tail and the sixth removes it; fly must not be used after that.
  Frames(clipFrames - 1, dt);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(fly.AnimateTxt->IsPlaying("FlyingText out"));
  engine.Frame(dt); // the clip ends in this frame and takes the message with it
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Flying, MessagesOfOneFrameLiveIndependently) {
  Request("+10", {0.5f, 0.5f}, false, 0);
  Request("Combo x3", {0.5f, 0.45f}, true, 0.5f);
  // After 0.25 s only the undelayed message exists; the second frame completes the other's 0.5 s
  // delay.
  engine.Frame(0.25f);
  ASSERT_EQ(Messages().size(), 1u);
  engine.Frame(0.25f);
  auto both = Messages();
  ASSERT_EQ(both.size(), 2u);
  // The later message is taken to be second, as Messages() keeps the order of the engine's object
  // list.
  FlyText& combo = *both[1];
  EXPECT_EQ(combo.message->text, "Combo x3");
  EXPECT_TRUE(combo.combo->gameObject().ActiveSelf());
  // The first goes half a second before the second; the combo icon shows until the end.
  while (Messages().size() == 2) engine.Frame(0.25f);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], &combo);
  EXPECT_TRUE(combo.combo->gameObject().ActiveSelf());
  // The combo message was made one frame after the first, so it also ends one frame after it.
  engine.Frame(0.25f);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Flying, CancellingTheOwnerDropsWaitingMessages) {
  Request("+10", {0.5f, 0.5f}, false, 1.f);
  engine.Frame(0.5f);
  // Half of the 1 s delay has passed here. The 2 s of frames that follow go well beyond it, so a
  // surviving sequence would have made its message.
  engine.StopAllSequences(owner);
  Frames(4, 0.5f);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Flying, MessageBeforeItsTextStays) {
  // This copy is made straight from the template, without GenFlyingMessage, so it never receives a
  // text. It has to survive 5 s of frames instead of removing itself.
  engine::GameObject& copy = engine.Instantiate(tmpl, &behind);
  Frames(10, 0.5f);
  EXPECT_FALSE(copy.IsDestroyed());
  EXPECT_EQ(Messages().size(), 1u);
}

} // namespace
