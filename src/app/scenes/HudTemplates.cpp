#include "app/scenes/HudTemplates.h"
#include "app/App.h"
#include "art/Animations.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Mask.h"
#include "engine/RectTransform.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "ui/BonusGameBar.h"
#include "ui/BurstEffect.h"
#include "ui/FlyText.h"
#include "ui/GameTopBar.h"
#include "ui/GoalCard.h"
#include "ui/LineNotice.h"
#include "ui/ScoreBoardController.h"
#include "ui/StateController.h"
#include <memory>
#include <string>

namespace pondle::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// palette
constexpr Color kWhite = Color::White();
constexpr Color kCream = Color::Hex(0xFFF3D6);
constexpr Color kInk = Color::Hex(0x5B3A29);   // text on cream panels
constexpr Color kBadge = Color::Hex(0xFF9F1C); // step badge
constexpr Color kGrant = Color::Hex(0x8CF27A); // steps granted
constexpr Color kTargetFill = Color::Hex(0x6BD425);
constexpr Color kMeterFill = Color::Hex(0xFFB627);
// White at 16 percent opacity, so the slot lightens the dark bar and lets it show through.
constexpr Color kSlotBack = Color::Hex(0xFFFFFF, 0.16f);
constexpr Color kFlying = Color::Hex(0xFFE066);
constexpr Color kTimer = Color::Hex(0xFFD23F);
constexpr Color kNotice = Color::Hex(0xFFF1E0);
constexpr Color kHint = Color::Hex(0x8A6A52);

// An element placed at one anchor point of its parent.
GameObject& Element(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  // The engine is taken from the parent, so this helper only makes children. Roots, whose parent
  // may be null, are created through the engine directly.
  GameObject& object = parent.engine().CreateObject(name, &parent);
  object.AddComponent<engine::RectTransform>().Place(anchor, position, size);
  return object;
}

// An element covering its whole parent.
engine::RectTransform& Stretch(GameObject& object) {
  // Reuses a RectTransform that is already there and overwrites its placement, or adds one to a
  // bare object. That lets it serve both fresh roots and children made by Element.
  auto* rt = object.GetComponent<engine::RectTransform>();
  if (!rt) rt = &object.AddComponent<engine::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  // With the anchors on opposite corners this is the difference from the parent's size; zero keeps
  // the element equal to the parent when the screen changes.
  rt->sizeDelta = {0, 0};
  rt->anchoredPosition = {0, 0};
  return *rt;
}

engine::Image& AddImage(GameObject& object, const std::string& sprite, Color color = kWhite, bool rounded = false) {
  auto& image = object.AddComponent<engine::Image>();
  image.sprite = sprite;
  image.color = color;
  image.rounded = rounded;
  return image;
}

engine::Text& AddText(GameObject& object, const std::string& text, float fontSize, Color color = kWhite,
                      bool bold = true) {
  auto& label = object.AddComponent<engine::Text>();
  label.text = object.engine().Texts().Get(text); // a text id, or a text of its own
  label.fontSize = fontSize;
  label.color = color;
  label.bold = bold;
  return label;
}

// The caption of a step grant: it pops in, holds and fades out within the one second after which the
// bar clears it.
std::shared_ptr<const engine::AnimationSet> StepGrantAnimation() {
  // Four states linked by name: "transition" lasts 0.2 s, the hold 0.5 s and the fade 0.3 s, 1.0 s
  // together, and then "idle" follows. A change to one length has to be taken from another to stay
  // within the second.
  auto set = std::make_shared<engine::AnimationSet>();
  set->name = "transition";
  engine::AnimationState idle;
  idle.name = "idle";
  // Fully transparent, so the caption is unseen whenever no grant is playing, even if it still
  // holds text.
  idle.alphaFrom = idle.alphaTo = 0;
  set->states.push_back(idle);
  engine::AnimationState in;
  in.name = "transition";
  in.length = 0.2f;
  in.loop = false;
  in.scaleFrom = 1.6f;
  in.alphaFrom = 0;
  // States are found by their names, so this string must equal the name of the state below. The
  // same holds for the two later links.
  in.next = "transition hold";
  set->states.push_back(in);
  engine::AnimationState hold;
  hold.name = "transition hold";
  hold.length = 0.5f;
  hold.loop = false;
  hold.next = "transition out";
  set->states.push_back(hold);
  engine::AnimationState out;
  out.name = "transition out";
  out.length = 0.3f;
  out.loop = false;
  // The caption drifts up 24 units while it fades, which sets its leaving apart from its popping
  // in.
  out.riseTo = 24;
  out.alphaTo = 0;
  out.next = "idle";
  set->states.push_back(out);
  return set;
}

// One indicator: icon on the left, counter over a masked fill bar on the right, tick mark in the
// bar's place once met. The bar is as wide as its mask and anchored at the mask's left edge, so its
// anchored x runs from -w/2 (empty) to +w/2 (full).
StateController& MakeIndicator(GameObject& parent, const std::string& name, Vec2 position, Color fill,
                               const std::string& icon) {
  // The slots stand 180 apart, so a width of 162 leaves 18 between them. Four of them span
  // -351..351 and just fit the 720-unit reference width.
  constexpr Vec2 kSlot{162, 80};
  constexpr Vec2 kBar{84, 22};
  // The 84-wide bar then covers x 71..155 of the slot, to the right of the icon at 8..68 and
  // inside the slot's edge at 162.
  constexpr float kRight = 113; // centre of the counter column, from the slot's left edge
  GameObject& slot = Element(parent, name, {0.5f, 1}, position, kSlot);
  AddImage(slot, "", kSlotBack, true);
  auto& state = slot.AddComponent<StateController>();

  GameObject& image = Element(slot, name + ".image", {0, 0.5f}, {38, 0}, {60, 60});
  state.image = &AddImage(image, icon);

  GameObject& label = Element(slot, name + ".label", {0, 0.5f}, {kRight, 14}, {90, 32});
  state.label = &AddText(label, "0/0", 26);

  GameObject& mask = Element(slot, name + ".mask", {0, 0.5f}, {kRight, -16}, kBar);
  AddImage(mask, "ui/bar/back");
  state.mask = &mask.AddComponent<engine::Mask>();

  // Starts empty: at x -42 the fill covers the 84 units left of the mask and none of it shows. At
  // x 0 its right half lies over the mask's left half, a meter of 50 percent, and at 42 it fills
  // the mask.
  GameObject& progress = Element(mask, name + ".progress", {0, 0.5f}, {-kBar.x * 0.5f, 0}, kBar);
  AddImage(progress, "ui/bar/fill", fill);
  // The transform is kept and not the image, because the fill level is a position: the bar slides
  // under the mask and is never resized.
  state.progress = progress.GetComponent<engine::RectTransform>();

  GameObject& ticker = Element(slot, name + ".ticker", {0, 0.5f}, {kRight, 0}, {52, 52});
  AddImage(ticker, "icon/tick");
  state.ticker = ticker.GetComponent<engine::RectTransform>();
  // The tick stands in the same column as the label and the bar, so it stays off until the target
  // is met.
  ticker.SetActive(false);
  return state;
}

// A button with a centred caption.
engine::Button& MakeButton(GameObject& parent, const std::string& name, const std::string& sprite,
                           const std::string& caption, Vec2 position, Vec2 size) {
  GameObject& object = Element(parent, name, {0.5f, 0.5f}, position, size);
  AddImage(object, sprite);
  auto& button = object.AddComponent<engine::Button>();
  GameObject& label = Element(object, "label", {0.5f, 0.5f}, {0, 4}, size);
  Stretch(label);
  AddText(label, caption, 40);
  return button;
}

} // namespace

GameTopBar& MakeGameTopBar(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("GameTopBar", parent);
  auto& rt = root.AddComponent<engine::RectTransform>();
  rt.anchorMin = {0, 1};
  rt.anchorMax = {1, 1};
  rt.pivot = {0.5f, 1};
  rt.sizeDelta = {0, 220};
  AddImage(root, "ui/panel/dark");
  auto& bar = root.AddComponent<GameTopBar>();

  GameObject& badge = Element(root, "stepBadge", {0.5f, 1}, {0, -62}, {116, 116});
  AddImage(badge, "ui/badge", kBadge);
  bar.stepAnimator = &badge.AddComponent<engine::Animator>();
  bar.stepAnimator->SetAnimationSet(art::DeductAnimation());
  GameObject& steps = Element(badge, "GameTopBar.stepTxt", {0.5f, 0.5f}, {0, 10}, {112, 60});
  bar.stepTxt = &AddText(steps, "0", 50);
  bar.stepFontSize = 50;
  bar.stepMinFontSize = App::SmallestFontUnits;
  bar.stepTextWidth = 80; // the badge's round face leaves this much of its 116 for the number
  // As wide as the round face is 31 below its middle: a longer word ("SCHRITTE") is drawn narrower, inside it.
  GameObject& caption = Element(badge, "stepCaption", {0.5f, 0.5f}, {0, -31}, {96, 30});
  AddText(caption, "hud.steps", 24, kCream);

  GameObject& grant = Element(root, "GameTopBar.transition", {0.5f, 1}, {100, -62}, {80, 56});
  bar.transition = &AddText(grant, "", 40, kGrant);
  bar.transitionAnimator = &grant.AddComponent<engine::Animator>();
  bar.transitionAnimator->SetAnimationSet(StepGrantAnimation());

  constexpr float kRowY = -172;
  bar.bonus = &MakeIndicator(root, "GameTopBar.bonus", {-270, kRowY}, kMeterFill, "gift/box");
  bar.bonus->label->text = "0%";
  // What the meter fills towards: its caption sits on the slot's top edge, over the icon.
  GameObject& meterCaption = Element(bar.bonus->gameObject(), "GameTopBar.bonusCaption", {0.5f, 1}, {0, 2}, {150, 26});
  AddText(meterCaption, "hud.stepGift", 24, kCream);
  for (int i = 0; i < 3; ++i) {
    std::string name = "GameTopBar.achivements[" + std::to_string(i) + "]";
    bar.achivements.push_back(&MakeIndicator(root, name, {-90.f + 180.f * float(i), kRowY}, kTargetFill, ""));
  }
  return bar;
}

GameObject& MakeFlyTextLayer(engine::Engine& engine, GameObject* parent) {
  GameObject& layer = engine.CreateObject("GameManager.behind", parent);
  // The new layer has no RectTransform yet; Stretch adds one and makes it cover the parent.
  Stretch(layer);
  return layer;
}

engine::Template FlyTextTemplate() {
  // Runs once for each message and captures nothing, so every copy gets its own children, and the
  // pointers below lead to parts of that copy.
  return [](GameObject& root) {
    root.name = "GameManager.flyText";
    root.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, {0, 0}, {480, 110});
    auto& animator = root.AddComponent<engine::Animator>();
    animator.SetAnimationSet(art::FlyingTextAnimation());
    auto& fly = root.AddComponent<FlyText>();
    // This is the address of the component on the root, not of a local variable, so it stays
    // usable after the closure has ended.
    fly.AnimateTxt = &animator;

    GameObject& message = Element(root, "FlyText.message", {0.5f, 0.5f}, {0, 0}, {480, 110});
    Stretch(message);
    fly.message = &AddText(message, "", 72, kFlying);

    // The icon covers x -240..-160, flush with the left edge of the 480-wide root. It lies over
    // the message's area, so a long text beside it can run under it.
    GameObject& combo = Element(root, "FlyText.combo", {0.5f, 0.5f}, {-200, 0}, {80, 80});
    fly.combo = &AddImage(combo, "icon/combo");
    // Hidden by default, so a plain message shows no icon unless it is switched on for that copy.
    combo.SetActive(false);
  };
}

BonusGameBar& MakeBonusGameBar(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("BonusGameBar", parent);
  auto& rt = root.AddComponent<engine::RectTransform>();
  // In the top bar's place below the level and the score (the bar is hidden in the bonus stage), clear of
  // the score however many digits it grows to and of the corner controls.
  rt.Place({0.5f, 1}, {0, -116}, {250, 96});
  // Set after the placement so that the offset counts from the bar's upper edge: it then covers y
  // -116..-212, inside the 220 units kept free of the board.
  rt.pivot = {0.5f, 1};
  AddImage(root, "ui/panel/dark", kWhite, true);
  auto& bar = root.AddComponent<BonusGameBar>();

  GameObject& clock = Element(root, "clock", {0, 0.5f}, {48, 0}, {64, 64});
  AddImage(clock, "icon/clock");
  GameObject& time = Element(root, "BonusGameBar.timeTxt", {0, 0.5f}, {158, 0}, {170, 80});
  bar.timeTxt = &AddText(time, "00:00", 56, kTimer);
  // Nothing hides the bar before the first level: it starts hidden.
  root.SetActive(false);
  return bar;
}

GoalCard& MakeGoalCard(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("GameManager.goalCard", parent);
  Stretch(root);
  engine::Image& shade = AddImage(root, "ui/shade", Color{1, 1, 1, 0.55f});
  root.AddComponent<engine::Button>(); // a tap anywhere dismisses the card (bound by the scene)
  auto& card = root.AddComponent<GoalCard>();
  card.shade = &shade;

  GameObject& panel = Element(root, "panel", {0.5f, 0.5f}, {0, 40}, {560, 560});
  AddImage(panel, "ui/panel");
  card.face = &panel;
  card.panel = panel.GetComponent<engine::RectTransform>();
  // Placed from the panel's top, so that they stay put when it grows for a note.
  GameObject& ribbon = Element(panel, "ribbon", {0.5f, 1}, {0, -18}, {500, 110});
  AddImage(ribbon, "ui/ribbon");
  GameObject& title = Element(ribbon, "GoalCard.title", {0.5f, 0.5f}, {0, 6}, {460, 76});
  card.title = &AddText(title, engine.Texts().Get("goal.level", {{"level", 1}}), 48);
  GameObject& catchWord = Element(panel, "catch", {0.5f, 1}, {0, -130}, {480, 56});
  AddText(catchWord, "goal.catch", 40, kInk);

  for (int i = 0; i < 3; ++i) {
    std::string name = "GoalCard.targets[" + std::to_string(i) + "]";
    GameObject& row = Element(panel, name, {0.5f, 1}, {0, -220.f - 100.f * float(i)}, {360, 92});
    AddImage(row, "", Color::Hex(0x5B3A29, 0.1f), true);
    GoalCard::Row r;
    r.row = &row;
    GameObject& icon = Element(row, name + ".icon", {0, 0.5f}, {70, 0}, {80, 80});
    r.icon = &AddImage(icon, "");
    GameObject& count = Element(row, name + ".count", {0, 0.5f}, {230, 0}, {200, 70});
    r.count = &AddText(count, "x 0", 48, kInk);
    card.rows.push_back(r);
  }
  // The hint keeps to the panel's foot, under the note when the panel grows for one.
  GameObject& hint = Element(panel, "GoalCard.hint", {0.5f, 0}, {0, 42}, {480, 44});
  AddText(hint, "goal.tapToStart", 30, kHint, false);
  card.noteHeight = 130;
  GameObject& note = Element(panel, "GoalCard.note", {0.5f, 0}, {0, 140}, {500, 120});
  card.note = &AddText(note, "", 30, kInk, false);
  note.SetActive(false);
  root.SetActive(false);
  return card;
}

LineNotice& MakeLineNotice(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("GameManager.lineNotice", parent);
  // Tall enough for two lines: the longest reason wraps on a phone.
  root.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, {0, -140}, {680, 140});
  auto& notice = root.AddComponent<LineNotice>();
  notice.animator = &root.AddComponent<engine::Animator>();
  notice.animator->SetAnimationSet(art::NoticeAnimation());
  GameObject& message = Element(root, "LineNotice.message", {0.5f, 0.5f}, {0, 0}, {680, 140});
  Stretch(message);
  notice.message = &AddText(message, "", 52, kNotice);
  return notice;
}

engine::Text& MakeGuideTip(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("GuideController.tip", parent);
  auto& rt = root.AddComponent<engine::RectTransform>();
  // One line in the band between the bar and the board's top row; the dots show through the strip.
  rt.Place({0.5f, 1}, {0, -222}, {690, 60});
  rt.pivot = {0.5f, 1};
  AddImage(root, "ui/panel/dark", Color{1, 1, 1, 0.8f}, true);
  GameObject& text = Element(root, "text", {0.5f, 0.5f}, {0, 0}, {660, 56});
  engine::Text& label = AddText(text, "", 28, kNotice);
  root.SetActive(false);
  return label;
}

engine::Template CatchBurstTemplate(float size) {
  // The size is copied into the closure, since the template is run long after this call has ended.
  // Each burst gets its own sprite, animator and effect.
  return [size](GameObject& object) {
    object.name = "burst";
    auto& sprite = object.AddComponent<engine::SpriteRenderer>();
    sprite.sprite = "icon/burst";
    sprite.size = {size, size};
    auto& animator = object.AddComponent<engine::Animator>();
    animator.SetAnimationSet(art::BurstAnimation());
    auto& burst = object.AddComponent<BurstEffect>();
    // The effect is handed the animator of its own object, so bursts playing at the same time do
    // not disturb one another.
    burst.animator = &animator;
  };
}

ScoreBoardController& MakeScoreBoard(engine::Engine& engine, GameObject* parent) {
  GameObject& root = engine.CreateObject("ScoreBoardController", parent);
  Stretch(root);
  AddImage(root, "ui/shade");
  auto& board = root.AddComponent<ScoreBoardController>();

  GameObject& panel = Element(root, "panel", {0.5f, 0.5f}, {0, 0}, {600, 500});
  AddImage(panel, "ui/panel");

  GameObject& ribbon = Element(panel, "ribbon", {0.5f, 0.5f}, {0, 232}, {540, 116});
  AddImage(ribbon, "ui/ribbon");
  GameObject& title = Element(ribbon, "ScoreBoardController.title", {0.5f, 0.5f}, {0, 6}, {500, 80});
  board.title = &AddText(title, "", 46);

  GameObject& star = Element(panel, "star", {0.5f, 0.5f}, {0, 112}, {96, 96});
  AddImage(star, "icon/star");

  GameObject& remaining = Element(panel, "ScoreBoardController.stepRemaining", {0.5f, 0.5f}, {0, 18}, {540, 70});
  board.stepRemaining = &AddText(remaining, engine.Texts().Get("end.bonusPoints", {{"points", "0"}}), 44, kInk);

  GameObject& tips = Element(panel, "ScoreBoardController.tips", {0.5f, 0.5f}, {0, -58}, {520, 90});
  AddText(tips, "end.bonusTips", 28, kInk, false);
  board.tips = &tips;

  board.button =
      &MakeButton(panel, "ScoreBoardController.button", "ui/button/green", "end.continue", {0, -168}, {320, 104});
  board.redeem =
      &MakeButton(panel, "ScoreBoardController.redeem", "ui/button/orange", "end.playBonus", {0, -168}, {320, 104});
  board.redeem->gameObject().SetActive(false);
  root.SetActive(false);
  return board;
}

} // namespace pondle::scenes
