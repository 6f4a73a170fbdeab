#include "game/GameManager.h"
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Text.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/BoardCover.h"
#include "ui/BonusGameBar.h"
#include "ui/FlyText.h"
#include "ui/GameTopBar.h"
#include "ui/GoalCard.h"
#include "ui/ScoreBoardController.h"
#include "ui/SettingController.h"
#include <algorithm>
#include <string>

namespace pondle {

namespace {
void PlaySfx(SoundController::SFX effect) {
  if (SoundController* sound = SoundController::Instance) sound->PlaySFX(effect);
}
} // namespace

void GameManager::Awake() {
  DataManager& data = DataManager::GetInstance();
  if (dotMap) dotMap->onMapReady = [this] { OnMapReady(); };
  if (bonusGameBar) bonusGameBar->bonusEnd = [this] { HandleBonusEnd(); };
  // A game left during a bonus stage never ended it: monsters start at their own speed all the same.
  data.ResetBonusSpeed();
  // Steps carried over from the menu's gift are used by this one game.
  if (startBudget) {
    myStep = *startBudget;
  } else {
    myStep = data.StartStep();
    // The gift's steps are in this game now: the record holds them no longer.
    if (data.extraStep > 0 && data.gameData && data.gameData->gift > 0) {
      data.gameData->gift = 0;
      PlayServiceController::GetInstance().SaveData();
    }
    data.extraStep = 0;
  }
  if (dotline) dotline->caughMonster = [this](int burnedStep, int& step) { return CaughMonsters(burnedStep, step); };
  ShowStep(myStep);
  platform::Prefs* prefs = engine().platform.prefs;
  bool tips = startTips ? *startTips : !prefs || !prefs->HasKey("Tips") || prefs->GetInt("Tips") == 1;
  if (tips && guide) engine().Instantiate(guide);
}

void GameManager::OnMapReady() {
  ResetLevel(startLevel);
  int routes = DataManager::GetInstance().PathCount();
  for (int i = 0; i < routes; ++i) IsTaken[i] = false;
  BuildRouteCells();
  SetupAchivement();
  for (int i = 0; i < maxMonsters; ++i) CheckGenMonster(0);
  GenDisturb();
}

void GameManager::ResetLevel(int lv) {
  if (SoundController* sound = SoundController::Instance) sound->PlayGameBg();
  level = DataManager::GetInstance().GetLevel(lv);
  if (!level) {
    // Only level 1 can be missing here (later levels are looked up before they are entered): play on
    // an empty level rather than crash.
    ReportOnce("GameManager: the level document has no level " + std::to_string(lv));
    level = std::make_shared<const LevelModel>();
  }
  PlayServiceController::GetInstance().UpdateLevel(level->level);
  SetText(levelTxt, engine().Texts().Get("hud.level", {{"level", level->level}}));
  bonusDetector = {false, false};
  if (goalCard) goalCard->Show(*level, monsterSprites, comboSprites.empty() ? std::string() : comboSprites[0]);
  if (levelSetUp) levelSetUp();
}

void GameManager::Update() {
  if (dailyMark)
    dailyMark->SetActive(daily != DailyAttempt::None && !(dailyMarkYields && dailyMarkYields->ActiveSelf()));
  if (HoldPlay()) return;
  float dt = engine().DeltaTime();
  if (isEnd) {
    StoppedFrame(dt);
    return;
  }
  const engine::Input& input = engine().GetInput();
  // The world position, rounded by the engine: what a replay records and plays back.
  engine::Vec2 pos = input.world;
  if (isPress) DrawFrame(pos);
  if (input.wentDown) {
    // A press that lands on a control (a button, or a dialog's backdrop) is not meant for the board.
    if (!isPress && !input.onControl) {
      isPress = true;
      if (dotline) dotline->StartDraw(pos);
    }
  } else if (input.wentUp && isPress) {
    // An unclosed line costs nothing, but a line that had begun says why it went.
    bool begun = dotline && dotline->step > 0;
    isPress = false;
    if (dotline) dotline->resetDraw();
    ShowLineLeft(-1);
    ShowStep(myStep);
    if (begun) {
      PlaySfx(SoundController::SFX::LINE_DROPPED);
      DropLine(LineDrop::Open);
    }
  }
  MarkFirstDot();
}

void GameManager::MarkFirstDot() {
  if (!firstDotMark) return;
  Node* root = dotline && isPress && !isEnd ? dotline->getRoot() : nullptr;
  firstDotMark->SetActive(root != nullptr);
  if (root) firstDotMark->SetPosition({root->getPos(), -1.5f});
}

bool GameManager::HoldPlay() {
  bool covered = PanelCoversBoard();
  // The card's time runs only while the player can see it.
  if (goalCard) goalCard->SetCovered(covered);
  if (goalCard && !covered) goalCard->Advance(engine().UnscaledDeltaTime());
  playHeld = covered || (goalCard && goalCard->IsShowing());
  engine().SetTimeScale(playHeld ? 0.0f : 1.0f);
  if (playHeld && isPress) {
    isPress = false;
    if (dotline) dotline->resetDraw();
    ShowLineLeft(-1);
    ShowStep(myStep);
  }
  if (playHeld) MarkFirstDot();
  return playHeld;
}

bool GameManager::PanelCoversBoard() const {
  for (const engine::Component* cover : engine().Listed<BoardCover>()) {
    const engine::GameObject& panel = cover->gameObject();
    if (!panel.IsDestroyed() && !panel.Parent() && panel.ActiveSelf()) return true;
  }
  return false;
}

void GameManager::StoppedFrame(float dt) {
  if (isPress) {
    isPress = false;
    if (dotline) dotline->resetDraw();
    ShowLineLeft(-1);
  }
  MarkFirstDot();
  if (!isClearingStage || !nextLevelBoard) return;
  if (!nextLevelBoard->IsFinishScore()) {
    // The label counts up; the score itself takes the points once, when the count is done.
    SetText(scoreTxt,
            std::to_string(engine::SaturatedInt(std::int64_t(myScore) + nextLevelBoard->UpdateScoreRemaining(dt))));
    return;
  }
  AddScore(nextLevelBoard->Score());
  AddSteps(level ? level->clear_stage_step : 0);
  ShowStep(myStep);
  isClearingStage = false;
  ClearStage();
  nextLevelBoard->Close();
}

void GameManager::DrawFrame(engine::Vec2 pos) {
  if (!dotline) return;
  int stepRemaining = 0;
  // Who walks now, to mark where the caught ones stood.
  mobsBefore_ = mobs;
  MobController* bonusBefore = bonusMonster.get();
  Dotline::DotStatus status = dotline->DrawMove(pos, stepRemaining);
  switch (status) {
  case Dotline::DotStatus::THORN:
    PlaySfx(SoundController::SFX::HIT_THORN);
    isPress = false;
    AddSteps(-1);
    dotline->resetDraw();
    ShowLineLeft(-1);
    DropLine(LineDrop::Thorn);
    CheckSteps();
    return;
  case Dotline::DotStatus::SHOCKED:
    PlaySfx(SoundController::SFX::HIT_THUNDER);
    isPress = false;
    AddSteps(-10);
    dotline->resetDraw();
    ShowLineLeft(-1);
    DropLine(LineDrop::Shock);
    CheckSteps();
    return;
  case Dotline::DotStatus::CAUGHT:
  case Dotline::DotStatus::FAILED:
    if (status == Dotline::DotStatus::CAUGHT) {
      BurstAtCaught(mobsBefore_, bonusBefore);
      if (SoundController* sound = SoundController::Instance) sound->Vibrate(40);
      if (lineCaught) lineCaught();
    } else {
      PlaySfx(SoundController::SFX::EMPTY_LOOP);
      DropLine(LineDrop::Empty);
    }
    if (!isBonus) {
      // The finger stays down: a new line starts only after it is lifted.
      AddSteps(-std::int64_t(stepRemaining));
      ShowLineLeft(-1);
      if (status == Dotline::DotStatus::FAILED && gameTopBar) gameTopBar->StepDeducting();
      CheckSteps();
      return;
    }
    break; // lines cost nothing in the bonus stage
  case Dotline::DotStatus::CANCEL:
    break;
  }
  std::int64_t left = std::int64_t(myStep) - dotline->step;
  if ((!isBonus && left < 1) || dotline->step >= maxStep) {
    bool tooLong = dotline->step >= maxStep;
    GiveUpLine();
    PlaySfx(SoundController::SFX::LINE_DROPPED);
    DropLine(tooLong ? LineDrop::TooLong : LineDrop::NoSteps);
    return;
  }
  // What can really still be drawn: the line's own cap, and outside the bonus stage never more than
  // the steps that would be left.
  int more = maxStep - dotline->step;
  ShowLineLeft(isBonus ? more : int(std::min<std::int64_t>(more, left)));
  ShowStep(engine::SaturatedInt(left));
}

void GameManager::GiveUpLine() {
  isPress = false;
  if (dotline) dotline->resetDraw();
  ShowLineLeft(-1);
  ShowStep(myStep);
}

void GameManager::DropLine(LineDrop why) {
  if (lineDropped) lineDropped(why);
}

void GameManager::BurstAtCaught(const std::vector<MobController*>& before, MobController* bonusBefore) {
  if (!catchBurst) return;
  auto burst = [this](MobController* m) {
    engine::Vec3 at = m->gameObject().Position();
    engine().Instantiate(catchBurst, nullptr, {at.x, at.y, at.z - 0.5f});
  };
  // Caught monsters have left the lists; their objects go at the end of this frame.
  for (MobController* m : before)
    if (m->isCaught && std::find(mobs.begin(), mobs.end(), m) == mobs.end()) burst(m);
  if (bonusBefore && bonusBefore->isCaught) burst(bonusBefore);
}

void GameManager::ShowLineLeft(int segments) {
  SetText(deductTxt, segments < 0 ? std::string() : std::to_string(segments));
  SetText(deductCaption, segments < 0 ? std::string() : engine().Texts().Get("line.left", {{"dots", segments}}));
}

void GameManager::CheckSteps(bool cancelPending) {
  if (myStep > 3) {
    ShowStep(myStep);
    return;
  }
  if (!isEnd) {
    CreditStepsLeft(myStep);
    ShowScore();
    ShowStep(myStep);
    GameOver(cancelPending);
    return;
  }
  ShowStep(myStep);
}

void GameManager::BtnSetting() {
  if (IsSetting) return;
  IsSetting = true;
  engine().StartSequence(*this, CallSetting());
}

engine::Sequence GameManager::CallSetting() {
  if (setting) {
    engine::GameObject& panel = engine().Instantiate(setting);
    if (auto* controller = panel.GetComponentInChildren<SettingController>(true)) {
      controller->AddListener([this] { CloseSetting(); });
      controller->leaveTitle = LeaveTitle();
      controller->leaveText = LeaveText();
    } else
      ReportOnce("GameManager: the settings template has no SettingController");
  }
  co_await engine::WaitFrame();
}

void GameManager::CloseSetting() { IsSetting = false; }

void GameManager::QuitGame() { engine().OpenScene("Splash"); }

std::string GameManager::LeaveTitle() const {
  return engine().Texts().Get(daily == DailyAttempt::Ranked ? "leave.daily.title" : SettingController::LeaveTitle);
}

std::string GameManager::LeaveText() const {
  const text::Catalogue& texts = engine().Texts();
  switch (daily) {
  case DailyAttempt::Ranked:
    return texts.Get("leave.daily.ranked", {{"score", rankedScore}});
  case DailyAttempt::Practice:
    return texts.Get("leave.daily.practice");
  case DailyAttempt::None:
    break;
  }
  if (PlayServiceController::GetInstance().IsCredential()) return texts.Get("leave.ranked", {{"score", rankedScore}});
  return texts.Get(SettingController::LeaveText);
}

void GameManager::ShowFlyingMessage(const std::string& msg, engine::Vec2 position, bool isCombo, float delay) {
  if (!flyText) return;
  engine().StartSequence(*this, FlyText::GenFlyingMessage(engine(), flyText, behind, msg, position, isCombo, delay));
}

void GameManager::AddSteps(std::int64_t steps) { myStep = engine::SaturatedInt(myStep + steps); }

void GameManager::AddScore(std::int64_t points) { myScore = engine::SaturatedInt(myScore + points); }

void GameManager::CreditStepsLeft(std::int64_t steps) {
  std::int64_t points = steps * DataManager::GetInstance().config.balance_step;
  int before = myScore;
  AddScore(points);
  stepsLeftPoints_ += std::int64_t(myScore) - before; // as far as the score could take them
}

std::string GameManager::UnrankedPointsText(std::int64_t stepsLeft, std::int64_t bonusStage,
                                            const text::Catalogue& texts) {
  auto points = [&](std::int64_t v) { return (v > 0 ? "+" : "") + texts.Number(v); };
  std::string text;
  if (stepsLeft != 0) text = texts.Get("unranked.stepsLeft", {{"points", points(stepsLeft)}});
  if (bonusStage != 0) {
    std::string bonus = texts.Get("unranked.bonusStage", {{"points", points(bonusStage)}});
    text = text.empty() ? bonus : texts.Get("unranked.both", {{"first", text}, {"second", bonus}});
  }
  return text;
}

std::string GameManager::UnrankedPoints() const {
  // What the count of a bonus stage added after the last capture is the rest: no capture reported it.
  std::int64_t rest = std::int64_t(myScore) - rankedScore - stepsLeftPoints_;
  return UnrankedPointsText(stepsLeftPoints_, rest, engine().Texts());
}

void GameManager::ShowEndScore(const std::string& messageId) {
  const text::Catalogue& texts = engine().Texts();
  SetText(gameOverMessage, texts.Get(messageId, {{"score", rankedScore}}));
  std::string unranked = UnrankedPoints();
  SetText(gameOverCredit, unranked.empty() ? std::string() : texts.Get("unranked.credit", {{"points", unranked}}));
  if (gameOverCredit) gameOverCredit->gameObject().SetActive(!unranked.empty());
}

// A counter: bare digits in every language.
void GameManager::ShowScore() { SetText(scoreTxt, std::to_string(myScore)); }

void GameManager::ShowStep(int step) {
  if (gameTopBar) gameTopBar->UpdateStep(step);
}

void GameManager::SetText(engine::Text* label, const std::string& text) {
  if (label) label->text = text;
}

void GameManager::ReportOnce(const std::string& text) {
  if (!reported_.insert(text).second) return;
  if (platform::Log* log = engine().platform.log) log->Error(text);
}

} // namespace pondle
