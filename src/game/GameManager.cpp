#include "game/GameManager.h"
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Text.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/BonusGameBar.h"
#include "ui/FlyText.h"
#include "ui/GameTopBar.h"
#include "ui/ScoreBoardController.h"
#include "ui/SettingController.h"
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
  myStep = data.StartStep();
  data.extraStep = 0;
  if (dotline) dotline->caughMonster = [this](int burnedStep, int& step) { return CaughMonsters(burnedStep, step); };
  ShowStep(myStep);
  platform::Prefs* prefs = engine().platform.prefs;
  bool tips = !prefs || !prefs->HasKey("Tips") || prefs->GetInt("Tips") == 1;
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
  SetText(levelTxt, "Lv " + std::to_string(level->level));
  bonusDetector = {false, false};
}

void GameManager::Update() {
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
    // An unclosed line costs nothing.
    isPress = false;
    if (dotline) dotline->resetDraw();
    SetText(deductTxt, "");
    ShowStep(myStep);
  }
}

void GameManager::StoppedFrame(float dt) {
  if (isPress) {
    isPress = false;
    if (dotline) dotline->resetDraw();
    SetText(deductTxt, "");
  }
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
  Dotline::DotStatus status = dotline->DrawMove(pos, stepRemaining);
  switch (status) {
  case Dotline::DotStatus::THORN:
    PlaySfx(SoundController::SFX::HIT_THORN);
    isPress = false;
    AddSteps(-1);
    dotline->resetDraw();
    SetText(deductTxt, "");
    CheckSteps();
    return;
  case Dotline::DotStatus::SHOCKED:
    PlaySfx(SoundController::SFX::HIT_THUNDER);
    isPress = false;
    AddSteps(-10);
    dotline->resetDraw();
    SetText(deductTxt, "");
    CheckSteps();
    return;
  case Dotline::DotStatus::CAUGHT:
  case Dotline::DotStatus::FAILED:
    if (!isBonus) {
      // The finger stays down: a new line starts only after it is lifted.
      AddSteps(-std::int64_t(stepRemaining));
      SetText(deductTxt, "");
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
    GiveUpLine();
    return;
  }
  SetText(deductTxt, std::to_string(maxStep - dotline->step));
  ShowStep(engine::SaturatedInt(left));
}

void GameManager::GiveUpLine() {
  isPress = false;
  if (dotline) dotline->resetDraw();
  SetText(deductTxt, "");
  ShowStep(myStep);
}

void GameManager::CheckSteps() {
  if (myStep > 3) {
    ShowStep(myStep);
    return;
  }
  if (!isEnd) {
    AddScore(std::int64_t(myStep) * DataManager::GetInstance().config.balance_step);
    ShowScore();
    ShowStep(myStep);
    GameOver();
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
    if (auto* controller = panel.GetComponentInChildren<SettingController>(true))
      controller->AddListener([this] { CloseSetting(); });
    else
      ReportOnce("GameManager: the settings template has no SettingController");
  }
  co_await engine::WaitFrame();
}

void GameManager::CloseSetting() { IsSetting = false; }

void GameManager::QuitGame() { engine().OpenScene("Splash"); }

void GameManager::ShowFlyingMessage(const std::string& msg, engine::Vec2 position, bool isCombo, float delay) {
  if (!flyText) return;
  engine().StartSequence(*this, FlyText::GenFlyingMessage(engine(), flyText, behind, msg, position, isCombo, delay));
}

void GameManager::AddSteps(std::int64_t steps) { myStep = engine::SaturatedInt(myStep + steps); }

void GameManager::AddScore(std::int64_t points) { myScore = engine::SaturatedInt(myScore + points); }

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
