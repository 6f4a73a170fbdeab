#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "app/scenes/BoardFraming.h"
#include "app/scenes/HudTemplates.h"
#include "app/scenes/Panels.h"
#include "app/scenes/Scenes.h"
#include "art/Animations.h"
#include "art/Catalog.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Image.h"
#include "engine/LineRenderer.h"
#include "engine/RectTransform.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "game/GuideController.h"
#include "platform/Prefs.h"
#include "ui/BonusGameBar.h"
#include "ui/GameTopBar.h"
#include "ui/GoalCard.h"
#include "ui/LineNotice.h"
#include "ui/ScoreBoardController.h"
#include "ui/SettingController.h"
#include <algorithm>
#include <memory>
#include <string>

namespace pondle::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// board geometry, world units
constexpr float kDotSpacing = 1.5f; // between neighbouring dots, both ways
constexpr float kDotSize = 0.5f;
constexpr float kMonsterSize = 0.95f;
constexpr float kHazardSize = 0.8f;
constexpr float kLineWidth = 0.22f;
// UI units under the top bar that a daily game's mark takes
constexpr float kDailyMarkRoom = 56;
constexpr float kHandSize = 1.4f;

// palette
constexpr Color kPond = Color::Hex(0x1E6F73);
constexpr Color kNormalDot = Color::Hex(0xFFFFFF);
constexpr Color kBonusDot = Color::Hex(0xFFD54A);
constexpr Color kInk = Color::Hex(0x5B3A29);
constexpr Color kLabel = Color::White();
constexpr Color kDeduct = Color::Hex(0xFFE066);
constexpr Color kCaption = Color::Hex(0xFFF3D6);
// The line stands apart from the white (or, in the bonus stage, golden) dots and from the water.
constexpr Color kLine = Color::Hex(0xFF5C8A);
constexpr Color kBonusLine = Color::Hex(0xFF3D7F);

// What the player reads when a line ends without scoring.
std::string DropText(GameManager::LineDrop why, const text::Catalogue& texts) {
  switch (why) {
  case GameManager::LineDrop::TooLong:
    return texts.Get("line.tooLong");
  case GameManager::LineDrop::NoSteps:
    return texts.Get("line.noSteps");
  case GameManager::LineDrop::Thorn:
    return texts.Get("line.thorn");
  case GameManager::LineDrop::Shock:
    return texts.Get("line.shock");
  case GameManager::LineDrop::Empty:
    return texts.Get("line.empty");
  case GameManager::LineDrop::Open:
    return texts.Get("line.open");
  }
  return "";
}

// What the guide says the first time each thing matters, one short line each (the tip strip holds one line
// on a phone). `catchesForCombo` is the fewest catches of one loop that make a combo (the lowest band).
std::string GuideText(GuideController::Tip tip, int catchesForCombo, const text::Catalogue& texts) {
  switch (tip) {
  case GuideController::Tip::YourTurn:
    return texts.Get("tip.yourTurn");
  case GuideController::Tip::Segment:
    return texts.Get("tip.segment");
  case GuideController::Tip::Caught:
    return texts.Get("tip.caught");
  case GuideController::Tip::Targets:
    return texts.Get("tip.targets");
  case GuideController::Tip::Broken:
    return texts.Get("tip.broken");
  case GuideController::Tip::GiftBar:
    return texts.Get("tip.giftBar", {{"count", catchesForCombo}});
  case GuideController::Tip::BonusMonster:
    return texts.Get("tip.bonusMonster");
  case GuideController::Tip::FewSteps:
    return texts.Get("tip.fewSteps");
  case GuideController::Tip::BonusOffer:
    return texts.Get("tip.bonusOffer");
  case GuideController::Tip::BonusStage:
    return texts.Get("tip.bonusStage");
  case GuideController::Tip::BonusBoard:
    return texts.Get("tip.bonusBoard");
  case GuideController::Tip::Saw:
    return texts.Get("tip.saw");
  case GuideController::Tip::Shock:
    return texts.Get("tip.shock");
  case GuideController::Tip::Thorn:
    return texts.Get("tip.thorn");
  case GuideController::Tip::Block:
    return texts.Get("tip.block");
  case GuideController::Tip::Combo:
    return texts.Get("tip.combo", {{"count", catchesForCombo}});
  case GuideController::Tip::Count:
    break;
  }
  return "";
}

// ---- world templates ----

// A body: the picture (set by the walker or the hazard) and an animator; `set` may be empty.
engine::Template Body(float size, std::shared_ptr<const engine::AnimationSet> set) {
  // The closure copies the size and the shared pointer, so the template can be run long after this
  // call, and the bodies it makes share one animation set.
  return [size, set](GameObject& object) {
    object.name = "body";
    auto& sprite = object.AddComponent<engine::SpriteRenderer>();
    sprite.size = {size, size};
    auto& animator = object.AddComponent<engine::Animator>();
    // The animator is added even without a set, so that one can be given to the body later.
    if (set) animator.SetAnimationSet(set);
  };
}

// A killer shows its kind's picture; its own clip keeps that picture (no frames) and only buzzes.
std::shared_ptr<const engine::AnimationSet> BuzzingSaw() {
  auto set = std::make_shared<engine::AnimationSet>();
  set->name = "saw";
  engine::AnimationState still;
  still.name = "Default";
  still.loop = true;
  // One pulse takes 0.2 s and repeats. On a body of 0.95 the scale runs from about 0.89 to 1.01
  // world units, still well inside the dot spacing.
  still.length = 0.2f;
  still.scaleFrom = 0.94f;
  still.scaleTo = 1.06f;
  // The list takes a copy, so the state has to be complete before this line.
  set->states.push_back(still);
  return set;
}

// ---- user interface ----

GameObject& Element(engine::Engine& engine, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 position,
                    Vec2 size) {
  // The anchor is a fraction of the parent and the position an offset from it in UI units, y up.
  // For example, anchor {1, 1} with {-60, -60} lies 60 units left of and 60 below the top right
  // corner.
  GameObject& object = engine.CreateObject(name, parent);
  object.AddComponent<engine::RectTransform>().Place(anchor, position, size);
  return object;
}

// The object must already have a RectTransform. With the anchors on opposite corners the size is
// the parent's plus sizeDelta, so zero makes it cover the parent exactly, whatever the screen's
// shape.
void StretchOver(GameObject& object) {
  auto* rt = object.GetComponent<engine::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  rt->anchoredPosition = {0, 0};
}

engine::Text& Label(GameObject& object, const std::string& text, float fontSize, Color color,
                    engine::Text::Align align = engine::Text::Align::Center) {
  auto& label = object.AddComponent<engine::Text>();
  label.text = object.engine().Texts().Get(text); // a text id, or a text of its own
  label.fontSize = fontSize;
  label.color = color;
  label.bold = true;
  label.align = align;
  return label;
}

engine::Button& ButtonWith(GameObject& object, const std::string& sprite, const std::string& caption, float fontSize) {
  auto& image = object.AddComponent<engine::Image>();
  image.sprite = sprite;
  image.rounded = true;
  // An icon button passes an empty caption and gets no Text at all; its font size is then unused,
  // which is why those callers give 0.
  if (!caption.empty()) Label(object, caption, fontSize, Color::White());
  return object.AddComponent<engine::Button>();
}

// Sprite names of kinds in kind-number order, so that the picture number of a name indexes them.
std::vector<std::string> Pictures(const std::vector<std::string>& kinds, std::string (*sprite)(const std::string&)) {
  std::vector<std::string> out;
  // Adds one name for each kind and skips none; a gap would shift the later pictures onto the
  // wrong kinds.
  for (auto& kind : kinds) out.push_back(sprite(kind));
  return out;
}

} // namespace

void BuildGamePlay(engine::Engine& engine, int startLevel, GameManager::DailyAttempt daily) {
  const bool isDaily = daily != GameManager::DailyAttempt::None;
  const ConfigModel& config = DataManager::GetInstance().config;
  int col = std::max(config.column, 2);
  int row = std::max(config.row, 2);

  // The camera frames the board between the top bar (220 UI units) and the labels at the bottom (180),
  // whatever the configured board size and the screen's shape.
  GameObject& cameraObject = engine.CreateObject("MainCamera");
  auto& camera = cameraObject.AddComponent<engine::Camera>();
  camera.background = kPond;
  cameraObject.localPosition = {0, 0, -10};

  GameObject& backdrop = engine.CreateObject("Backdrop");
  auto& back = backdrop.AddComponent<engine::SpriteRenderer>();
  back.sprite = "bg/game";
  backdrop.localPosition = {0, 0, 50};

  auto& framing = cameraObject.AddComponent<BoardFraming>();
  framing.camera = &camera;
  framing.backdrop = &back;
  framing.boardHalfSize = {float(col - 1) * kDotSpacing * 0.5f + 0.9f, float(row - 1) * kDotSpacing * 0.5f + 0.9f};
  // A daily game's mark sits under the top bar, in room the board leaves it.
  framing.reservedTop = isDaily ? 220 + kDailyMarkRoom : 220;
  framing.reservedBottom = 180;
  framing.Fit();

  // The controller comes first: its set-up registers the board's ready callback before the board wakes.
  GameObject& managerObject = engine.CreateObject("GameManager");
  auto& gm = managerObject.AddComponent<GameManager>();
  gm.startLevel = std::max(1, startLevel);
  gm.daily = daily;

  // ---- HUD ----
  GameTopBar& topBar = MakeGameTopBar(engine);
  GameObject& levelObject = Element(engine, "GameManager.levelTxt", nullptr, {0, 1}, {196, -34}, {196, 52});
  engine::Text& levelTxt =
      Label(levelObject, engine.Texts().Get("hud.level", {{"level", 1}}), 40, kLabel, engine::Text::Align::Left);
  // "SCORE" and the score on one line under the level, clear of the indicator row below.
  GameObject& scoreCaption = Element(engine, "GameManager.scoreCaption", nullptr, {0, 1}, {144, -86}, {92, 34});
  Label(scoreCaption, "hud.score", 24, kCaption, engine::Text::Align::Left);
  GameObject& scoreObject = Element(engine, "GameManager.scoreTxt", nullptr, {0, 1}, {246, -86}, {108, 40});
  engine::Text& scoreTxt = Label(scoreObject, "0", 32, kLabel, engine::Text::Align::Left);
  GameObject& settingsObject = Element(engine, "GameManager.settings", nullptr, {1, 1}, {-60, -60}, {90, 90});
  engine::Button& settingsButton = ButtonWith(settingsObject, "icon/settings", "", 0);
  // Leaving sits in the far corner from the settings, and asks first.
  GameObject& quitObject = Element(engine, "GameManager.quit", nullptr, {0, 1}, {50, -60}, {80, 80});
  engine::Button& quitButton = ButtonWith(quitObject, "icon/quit", "", 0);

  // The day's daily game says so for as long as it runs: its one ranked try, or practice.
  GameObject& dailyMark = Element(engine, "GameManager.dailyMark", nullptr, {0.5f, 1}, {0, -220 - kDailyMarkRoom / 2},
                                  {460, kDailyMarkRoom - 8});
  auto& markImage = dailyMark.AddComponent<engine::Image>();
  markImage.sprite = "ui/panel/dark";
  markImage.rounded = true;
  Label(dailyMark, daily == GameManager::DailyAttempt::Ranked ? "hud.daily.ranked" : "hud.daily.practice", 26,
        daily == GameManager::DailyAttempt::Ranked ? kDeduct : kCaption);
  dailyMark.SetActive(isDaily);

  GameObject& deductObject = Element(engine, "GameManager.deductTxt", nullptr, {0.5f, 0}, {0, 110}, {300, 110});
  engine::Text& deductTxt = Label(deductObject, "", 88, kDeduct);
  GameObject& deductCaptionObject =
      Element(engine, "GameManager.deductCaption", nullptr, {0.5f, 0}, {0, 44}, {460, 36});
  engine::Text& deductCaption = Label(deductCaptionObject, "", 26, kCaption);
  LineNotice& lineNotice = MakeLineNotice(engine);

  BonusGameBar& bonusBar = MakeBonusGameBar(engine);

  GameObject& captionObject = Element(engine, "GameManager.transition", nullptr, {0.5f, 0.5f}, {0, 80}, {640, 200});
  engine::Text& caption = Label(captionObject, "", 72, Color::White());
  auto& captionAnimator = captionObject.AddComponent<engine::Animator>();
  captionAnimator.SetAnimationSet(art::TransitionAnimation());

  GameObject& flyLayer = MakeFlyTextLayer(engine);
  ScoreBoardController& scoreBoard = MakeScoreBoard(engine);

  // The game-over board, which also serves as the final board after the last level.
  GameObject& overBoard = engine.CreateObject("GameManager.gameOverBoard");
  overBoard.AddComponent<engine::RectTransform>();
  StretchOver(overBoard);
  overBoard.AddComponent<engine::Image>().sprite = "ui/shade";
  overBoard.AddComponent<engine::Button>(); // no handler: keeps presses off the controls behind it
  GameObject& panel = Element(engine, "GameManager.gameOverBoard.panel", &overBoard, {0.5f, 0.5f}, {0, 0}, {600, 620});
  auto& panelImage = panel.AddComponent<engine::Image>();
  panelImage.sprite = "ui/panel";
  panelImage.rounded = true;
  GameObject& titleObject = Element(engine, "GameManager.gameOverTitleMsg", &panel, {0.5f, 1}, {0, -80}, {560, 90});
  engine::Text& title = Label(titleObject, "over.retry", 48, kInk);
  GameObject& messageObject = Element(engine, "GameManager.gameOverMessage", &panel, {0.5f, 1}, {0, -196}, {540, 140});
  engine::Text& message = Label(messageObject, "", 36, kInk);
  // Under the score the boards rank: what of the game's total they leave out, and why.
  GameObject& creditObject = Element(engine, "GameManager.gameOverCredit", &panel, {0.5f, 1}, {0, -292}, {540, 50});
  engine::Text& credit = Label(creditObject, "", 28, kInk);
  credit.bold = false;
  creditObject.SetActive(false);
  GameObject& reviveObject = Element(engine, "GameManager.revive", &panel, {0.5f, 0}, {0, 250}, {420, 100});
  engine::Button& reviveButton = ButtonWith(reviveObject, "ui/button/green", "over.revive", 34);
  GameObject& leaderObject = Element(engine, "GameManager.leaderButton", &panel, {0.5f, 0}, {-110, 100}, {200, 100});
  engine::Button& leaderButton = ButtonWith(leaderObject, "ui/button/blue", "over.ranks", 34);
  GameObject& leaveObject = Element(engine, "GameManager.quit", &panel, {0.5f, 0}, {110, 100}, {200, 100});
  engine::Button& leaveButton = ButtonWith(leaveObject, "ui/button/orange", "over.menu", 34);
  overBoard.SetActive(false);
  GoalCard& goalCard = MakeGoalCard(engine);
  engine::Text& guideTip = MakeGuideTip(engine);

  // ---- board and line ----
  GameObject& boardObject = engine.CreateObject("DotMap");
  GameObject& lineObject = engine.CreateObject("Dotline");
  auto& lineRenderer = lineObject.AddComponent<engine::LineRenderer>();
  lineRenderer.width = kLineWidth;
  lineRenderer.startColor = lineRenderer.endColor = kLine;
  lineObject.localPosition = {0, 0, -1};
  auto& line = lineObject.AddComponent<Dotline>();
  // Made after the line so that the line is ready when the board calls the controller back.
  auto& board = boardObject.AddComponent<DotMap>();
  board.width = kDotSpacing;
  board.height = kDotSpacing;
  board.normalDot = kNormalDot;
  board.bonusDot = kBonusDot;
  board.dotMock = [](GameObject& dot) {
    dot.name = "dot";
    auto& sprite = dot.AddComponent<engine::SpriteRenderer>();
    sprite.sprite = "dot/normal";
    sprite.size = {kDotSize, kDotSize};
    dot.AddComponent<engine::Animator>();
  };
  board.pathMock = [](GameObject& cell) { cell.name = "path"; };
  line.dotMap = &board;
  GameObject& firstDotMark = engine.CreateObject("GameManager.firstDotMark");
  auto& markSprite = firstDotMark.AddComponent<engine::SpriteRenderer>();
  markSprite.sprite = "icon/start";
  markSprite.size = {kDotSize * 2.1f, kDotSize * 2.1f};
  firstDotMark.AddComponent<engine::Animator>().SetAnimationSet(art::DeductAnimation());
  firstDotMark.GetComponent<engine::Animator>()->Play("low");
  firstDotMark.SetActive(false);

  // ---- the guide: its hand and line on the board, its one-line tip under the top bar ----
  GameObject& guideObject = engine.CreateObject("GuideController");
  auto& guide = guideObject.AddComponent<GuideController>();
  guide.game = &gm;
  guide.tipText = &guideTip;
  guide.tipBox = guideTip.gameObject().Parent();
  // the guide's tip takes the daily mark's place under the top bar while it shows
  gm.dailyMark = &dailyMark;
  gm.dailyMarkYields = guide.tipBox;
  GameObject& demoLineObject = engine.CreateObject("GuideController.demoLine");
  auto& demoLine = demoLineObject.AddComponent<engine::LineRenderer>();
  demoLine.width = kLineWidth;
  demoLine.startColor = demoLine.endColor = kLine;
  demoLineObject.localPosition = {0, 0, -2};
  guide.demoLine = &demoLine;
  GameObject& handObject = engine.CreateObject("GuideController.hand");
  auto& handSprite = handObject.AddComponent<engine::SpriteRenderer>();
  handSprite.sprite = "icon/hand";
  handSprite.size = {kHandSize, kHandSize};
  handObject.localPosition = {0, 0, -8}; // over the monsters and the line
  guide.hand = &handObject;
  // The sprite's fingertip is at (38, 8) of its 100 x 100 picture (y down).
  guide.fingertip = {(0.38f - 0.5f) * kHandSize, (0.5f - 0.08f) * kHandSize};
  int catchesForCombo = 0;
  for (const Combo& band : config.combo)
    if (catchesForCombo == 0 || band.min < catchesForCombo) catchesForCombo = band.min;
  for (int i = 0; i < GuideController::TipCount; ++i)
    guide.texts[std::size_t(i)] = GuideText(GuideController::Tip(i), std::max(catchesForCombo, 2), engine.Texts());

  // ---- the controller's scene values ----
  gm.setting = SettingsPanel();
  // The first games open with the guided start until the player has caught with a loop of their own; later
  // ones with the text, once.
  platform::Prefs* prefs = engine.platform.prefs;
  gm.guide = !prefs || GuideController::FirstGameGuided(*prefs) ? FirstGameStartPanel() : TutorialPanel(true);
  for (auto& kind : art::MonsterKinds()) gm.runtimeAnimators.push_back(art::MonsterAnimation(kind));
  for (auto& kind : art::BonusKinds()) gm.bonusAnimators.push_back(art::MonsterAnimation(kind));
  gm.thunder = art::ThunderAnimation();
  gm.mob = [](GameObject& object) {
    object.name = "mob";
    object.AddComponent<MobController>();
  };
  gm.obj = [](GameObject& object) {
    object.name = "hazard";
    object.AddComponent<ObjectController>();
  };
  gm.monsterPerfabs = Body(kMonsterSize, nullptr);
  gm.sawPerfabs = Body(kMonsterSize, BuzzingSaw());
  gm.thornPerfabs = Body(kHazardSize, art::ThornAnimation());
  gm.monsterSprites = Pictures(art::MonsterKinds(), art::MonsterSprite);
  gm.disturbSprites = Pictures(art::KillerKinds(), art::KillerSprite);
  gm.obstacleSprites = Pictures(art::ObstacleKinds(), art::ObstacleSprite);
  gm.bonusSprites = Pictures(art::BonusKinds(), art::BonusSprite);
  gm.comboSprites = {"icon/combo"};
  gm.flyText = FlyTextTemplate();
  gm.dotline = &line;
  gm.dotMap = &board;
  gm.gameTopBar = &topBar;
  gm.bonusGameBar = &bonusBar;
  gm.gameOverMessage = &message;
  gm.gameOverTitleMsg = &title;
  gm.gameOverCredit = &credit;
  gm.behind = &flyLayer;
  gm.nextLevelBoard = &scoreBoard;
  gm.gameOverBoard = &overBoard;
  gm.leaderButton = &leaderButton;
  gm.revive = &reviveButton;
  gm.levelTxt = &levelTxt;
  gm.scoreTxt = &scoreTxt;
  gm.deductTxt = &deductTxt;
  gm.transition = &caption;
  gm.transitionAnimator = &captionAnimator;
  gm.goalCard = &goalCard;
  gm.deductCaption = &deductCaption;
  gm.catchBurst = CatchBurstTemplate(kMonsterSize * 1.7f);
  gm.firstDotMark = &firstDotMark;
  gm.normalLine = kLine;
  gm.bonusLine = kBonusLine;
  gm.lineDropped = [&lineNotice](GameManager::LineDrop why) {
    lineNotice.Show(DropText(why, lineNotice.engine().Texts()));
  };
  gm.lineBroken = [&guide] { guide.OnLineBroken(); };
  gm.lineCaught = [&guide] { guide.OnLineCaught(); };
  gm.levelSetUp = [&guide] { guide.OnLevelSetUp(); };

  // ---- controls ----
  GameManager* controller = &gm;
  settingsButton.onClick = [controller] { controller->BtnSetting(); };
  // One tap in the corner must not end a run: the player confirms first.
  quitButton.onClick = [controller, &engine] {
    OpenYesNo(engine, controller->LeaveTitle(), controller->LeaveText(), [controller](bool yes) {
      if (yes) controller->QuitGame();
    });
  };
  goalCard.gameObject().GetComponent<engine::Button>()->onClick = [&goalCard] { goalCard.Dismiss(); };
  leaveButton.onClick = [controller] { controller->QuitGame(); };
  reviveButton.onClick = [controller] { controller->Revive(); };
  leaderButton.onClick = [controller] { controller->CallLeaderBoard(); };
  if (scoreBoard.button) scoreBoard.button->onClick = [controller] { controller->NextLevel(); };
  if (scoreBoard.redeem) scoreBoard.redeem->onClick = [controller] { controller->RedeemBonus(); };
}

} // namespace pondle::scenes
