#include "actors/MobController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "data/Util.h"
#include "game/GameManager.h"
#include "ui/GameTopBar.h"
#include "ui/ScoreBoardController.h"
#include <string>

namespace pondle {

engine::Sequence GameManager::GenBonusMonster(int threshold, int stepNeeded) {
  co_await engine::WaitSeconds(0.1);
  auto record = DataManager::GetInstance().GetBonusMonster(stepNeeded);
  std::string kind = record && record->id ? *record->id : std::string();
  std::string picture;
  // A kind without a record has no name; its picture follows the steps lacking, as the record would.
  if (kind.empty()) kind = stepNeeded < 30 ? "R01" : stepNeeded < 50 ? "R02" : "R03";
  if (!PictureOf(bonusSprites, "bonusSprites", kind, picture)) co_return;
  int route = TakeFreeRoute();
  if (route < 0) co_return;
  if (threshold >= 0 && threshold < int(bonusDetector.size())) bonusDetector[std::size_t(threshold)] = true;
  int i = Util::GetMonsterId(kind);
  auto animation = std::size_t(i) < bonusAnimators.size() ? bonusAnimators[std::size_t(i)] : nullptr;
  // No disappear callback: the bonus monster stays until it is caught, whatever its kind's time.
  if (MobController* b = BuildMonster(route, false, false, monsterPerfabs, animation, picture, std::move(record)))
    bonusMonster = b;
  else
    IsTaken[route] = false;
}

engine::Sequence GameManager::RedeemGift(int step) {
  bonusStep = step;
  AddSteps(bonusStep);
  ShowStep(myStep);
  bonusStep = 0;
  if (myStep <= 3) {
    CreditStepsLeft(myStep);
    ShowScore();
    ShowStep(myStep);
    GameOver();
  }
  co_await engine::WaitFrame();
}

void GameManager::RedeemBonus() {
  // The entry control is the only caller; a second click while the count runs must not restart it.
  if (isBonus || !isEnd) return;
  isBonus = true;
  DataManager::GetInstance().ApplyBonusSpeed();
  isClearingStage = true;
  if (nextLevelBoard) nextLevelBoard->TriggerContinue();
}

void GameManager::HandleBonusEnd() {
  DataManager::GetInstance().ResetBonusSpeed();
  if (dotMap) dotMap->QuitBonus();
  if (dotline) dotline->ChangeColor(normalLine);
  EndGame();
}

} // namespace pondle
