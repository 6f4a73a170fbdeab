#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/Node.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "game/GuideController.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

namespace {

GameManager* FindGameManager(engine::Engine& engine) {
  for (engine::GameObject* object : engine.Objects())
    if (auto* gm = object->GetComponent<GameManager>()) return gm;
  return nullptr;
}

nlohmann::json RoutesOf(const std::vector<MobController*>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (MobController* m : list) out.push_back(m->PathIndex);
  return out;
}

nlohmann::json CellsOf(const std::vector<ObjectController*>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (ObjectController* o : list)
    out.push_back(o->path ? nlohmann::json::array({o->path->gridX, o->path->gridY}) : nlohmann::json(nullptr));
  return out;
}

} // namespace

void WriteGame(nlohmann::json& out, engine::Engine& engine) {
  GameManager* gm = FindGameManager(engine);
  if (!gm) return;
  nlohmann::json game;
  game["IsSetting"] = gm->IsSetting;
  game["level"] = gm->level ? nlohmann::json(gm->level->level) : nlohmann::json(nullptr);
  game["myStep"] = gm->myStep;
  game["myScore"] = gm->myScore;
  game["rankedScore"] = gm->rankedScore;
  game["isBonus"] = gm->isBonus;
  game["wasRevive"] = gm->wasRevive;
  game["skillProgress"] = gm->skillProgress;
  game["skillStepRewards"] = gm->skillStepRewards;
  // Route indexes as text keys, the way JSON objects need them.
  nlohmann::json taken = nlohmann::json::object();
  for (auto& [route, isTaken] : gm->IsTaken) taken[std::to_string(route)] = isTaken;
  game["IsTaken"] = taken;
  game["mobs"] = RoutesOf(gm->mobs);
  game["disturb"] = RoutesOf(gm->disturb);
  game["obstacles"] = CellsOf(gm->obstacles);
  game["thorns"] = CellsOf(gm->thorns);
  MobController* bonus = gm->bonusMonster.get();
  game["bonusMonster"] = bonus ? nlohmann::json(bonus->PathIndex) : nlohmann::json(nullptr);
  game["bonusDetector"] = {gm->bonusDetector[0], gm->bonusDetector[1]};
  game["isPress"] = gm->isPress;
  game["isEnd"] = gm->isEnd;
  game["isClearingStage"] = gm->isClearingStage;
  game["playHeld"] = gm->playHeld;
  nlohmann::json targets = nlohmann::json::object();
  for (auto& [name, count] : gm->caughtTarget) targets[name] = count;
  game["caughtTarget"] = targets;
  game["bonusStep"] = gm->bonusStep;
  game["bonusScore"] = gm->bonusScore;
  game["maxMonsters"] = GameManager::maxMonsters;
  game["maxStep"] = GameManager::maxStep;
  nlohmann::json broken = nlohmann::json::array();
  for (int route : gm->BrokenRoutes()) broken.push_back(route);
  game["brokenRoutes"] = broken;
  out["game"] = std::move(game);
}

void WriteGuide(nlohmann::json& out, engine::Engine& engine) {
  GuideController* guide = nullptr;
  for (engine::GameObject* object : engine.Objects())
    if ((guide = object->GetComponent<GuideController>())) break;
  if (!guide) return;
  static const char* steps[] = {"off", "demo", "yourTurn", "done"};
  nlohmann::json g;
  g["step"] = steps[int(guide->CurrentStep())];
  GuideController::Tip tip = guide->CurrentTip();
  g["tip"] =
      tip == GuideController::Tip::Count ? nlohmann::json(nullptr) : nlohmann::json(GuideController::TipName(tip));
  nlohmann::json seen = nlohmann::json::array();
  for (int i = 0; i < GuideController::TipCount; ++i)
    if (guide->Seen(GuideController::Tip(i))) seen.push_back(GuideController::TipName(GuideController::Tip(i)));
  g["seen"] = std::move(seen);
  nlohmann::json demo = nullptr;
  if (guide->CurrentStep() == GuideController::Step::Demo && !guide->DemoDots().empty()) {
    nlohmann::json dots = nlohmann::json::array();
    for (const Node* dot : guide->DemoDots()) dots.push_back({dot->gridX, dot->gridY});
    demo = {{"dots", std::move(dots)}, {"drawn", guide->DemoDrawn()}, {"hand", {guide->HandAt().x, guide->HandAt().y}}};
  }
  g["demo"] = std::move(demo);
  out["guide"] = std::move(g);
}

} // namespace pondle::snapshot
