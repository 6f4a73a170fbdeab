#include "actors/MobController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/BonusGameBar.h"
#include "ui/GameTopBar.h"
#include "ui/ScoreBoardController.h"
#include <string>

namespace pondle {

namespace {
void PlaySfx(SoundController::SFX effect) {
  if (SoundController* sound = SoundController::Instance) sound->PlaySFX(effect);
}
void SetShown(engine::Button* button, bool shown) {
  if (button) button->gameObject().SetActive(shown);
}
} // namespace

void GameManager::PauseMobs(bool pause) {
  for (MobController* m : mobs) pause ? m->Pause() : m->UnPause();
}

void GameManager::EndGame() {
  PlaySfx(SoundController::SFX::CLEAR_STAGE);
  isEnd = true;
  StopSequences();
  PauseMobs(true);
  int number = level ? level->level : 0;
  if (DataManager::GetInstance().GetLevel(number + 1)) {
    if (isBonus) {
      isBonus = false;
      if (nextLevelBoard) nextLevelBoard->Show(bonusScore, false, true);
    } else if (level->HasBonus()) {
      if (nextLevelBoard) nextLevelBoard->Show(0, true, false);
    } else {
      UpdateStepWithTransition(level);
      engine().StartSequence(*this, DelayClearStage());
    }
    return;
  }
  cleared_ = true;
  SetText(gameOverTitleMsg, engine().Texts().Get("end.congratulations"));
  ShowEndScore("over.allCleared");
  if (gameOverBoard) gameOverBoard->SetActive(true);
  SetShown(revive, false);
  SetShown(leaderButton, true);
}

void GameManager::UpdateStepWithTransition(std::shared_ptr<const LevelModel> lv) {
  // The transition is the cleared level's card: which level was won and what it grants.
  int cleared = lv ? lv->level : 0;
  int grant = lv ? lv->clear_stage_step : 0;
  const text::Catalogue& texts = engine().Texts();
  std::string card = texts.Get("level.cleared", {{"level", cleared}});
  if (grant != 0) card += "\n" + texts.Get("level.grant", {{"sign", grant > 0 ? "+" : ""}, {"steps", grant}});
  SetText(transition, card);
  if (transitionAnimator) transitionAnimator->Play("transition");
  engine().StartSequence(*this, TransitionLv(std::move(lv)));
}

engine::Sequence GameManager::TransitionLv(std::shared_ptr<const LevelModel> lv) {
  co_await engine::WaitSeconds(1.0);
  SetText(levelTxt, engine().Texts().Get("hud.level", {{"level", (lv ? lv->level : 0) + 1}}));
  SetText(transition, "");
  int grant = level ? level->clear_stage_step : 0;
  AddSteps(grant);
  if (gameTopBar) gameTopBar->UpdateStepWithTransition(myStep, grant);
}

engine::Sequence GameManager::DelayClearStage() {
  co_await engine::WaitSeconds(2.5);
  ClearStage();
}

void GameManager::ClearStage() {
  if (isBonus) {
    bonusScore = 0;
    if (dotMap) dotMap->EnterBonus();
    SetText(levelTxt, engine().Texts().Get("hud.bonus"));
    if (dotline) dotline->ChangeColor(bonusLine);
    if (SoundController* sound = SoundController::Instance) sound->PlayBonusBg();
    if (gameTopBar) gameTopBar->Hide();
    if (bonusGameBar && level) bonusGameBar->SetTime(level->bonus.time);
  } else {
    if (bonusGameBar) bonusGameBar->Hide();
    if (gameTopBar) gameTopBar->Show();
    ResetLevel((level ? level->level : 0) + 1);
    SetupAchivement();
  }
  ResetMonster();
  // The stage's clock starts when its monsters appear: until then there is nothing to catch.
  if (isBonus && bonusGameBar) {
    bonusGameBar->enabled = false;
    engine().StartSequence(*this, StartBonusClock());
  }
  isEnd = false;
  // A level won on its last steps skipped the step check; it follows the level's grant. A game over here
  // keeps the set-up just started, so that a revive plays the new level in full.
  if (!isBonus) CheckSteps(false);
}

engine::Sequence GameManager::StartBonusClock() {
  co_await engine::WaitSeconds(newStageDelay);
  if (bonusGameBar) bonusGameBar->enabled = true;
}

void GameManager::NextLevel() {
  isClearingStage = true;
  if (nextLevelBoard) nextLevelBoard->TriggerContinue();
}

void GameManager::GameOver(bool cancelPending) {
  PlaySfx(SoundController::SFX::GAME_OVER);
  isEnd = true;
  if (cancelPending) StopSequences();
  PauseMobs(true);
  // A game lost in the bonus stage holds the stage's clock: left running it would end the stage behind
  // the game-over board and leave that board up for good.
  if (isBonus && bonusGameBar) bonusGameBar->enabled = false;
  SetText(gameOverTitleMsg, engine().Texts().Get(wasRevive ? "over.title" : "over.retry"));
  // The score shown is the one the boards rank; what they leave out is shown apart, with why.
  ShowEndScore("over.score");
  if (gameOverBoard) gameOverBoard->SetActive(true);
  SetShown(revive, !wasRevive);
}

void GameManager::Revive() {
  // The button only shows once per game, but a second click must not grant a second revive.
  if (wasRevive || !isEnd) return;
  wasRevive = true;
  if (gameOverBoard) gameOverBoard->SetActive(false);
  myStep = 100;
  ShowStep(100);
  PauseMobs(false);
  if (bonusGameBar) bonusGameBar->enabled = true;
  platform::Random& random = *engine().platform.random;
  // Monsters already on their way (a game over at a level's start keeps its set-up) count as there.
  for (int i = int(mobs.size()) + pendingMobs_; i < maxMonsters; ++i) CheckGenMonster(random.Range(2.0f, 5.0f));
  isEnd = false;
  // The bonus stage has no targets of its own: those of the level just cleared are all met, and checking
  // them would end the stage at once and leave the bonus speed and colours behind.
  if (!isBonus) validateEndGame();
}

void GameManager::CallLeaderBoard() {
  // The run went out as the board showed, and the answer may not be in yet: the board shows this game as the
  // player's own row, with the score the boards take from it.
  auto& services = PlayServiceController::GetInstance();
  services.ShowLeaderBoard(
      PlayServiceController::UnrankedRun{rankedScore, level ? level->level : startLevel, UnrankedPoints()});
}

} // namespace pondle
