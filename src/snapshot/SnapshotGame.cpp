/*
 * Writes the rules side of a running game and the state of its guide. Each writer searches the
 * engine's objects for its controller and adds no key when there is none. The game's monsters and
 * hazards appear here in brief, as route indexes and cell coordinates, while the fuller
 * descriptions are under the top-level keys that WriteActors fills. The guide's entry combines its
 * step, the tip on show, the tips already seen and the demonstration.
 */
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/Node.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "game/GuideController.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Pair;
using text::Put;

namespace {

GameManager* FindGameManager(engine::Engine& engine) {
  for (engine::GameObject* object : engine.Objects())
    if (auto* gm = object->GetComponent<GameManager>()) return gm;
  return nullptr;
}

// Nothing is filtered out, so entry i is the route of list element i. The top-level "mobs" and
// "disturb" arrays skip destroyed monsters and can be shorter.
nlohmann::json RoutesOf(const std::vector<MobController*>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (MobController* m : list) out.push_back(m->PathIndex);
  return out;
}

// An object without a cell keeps its place as null, so the indexes still match the list.
nlohmann::json CellsOf(const std::vector<ObjectController*>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (ObjectController* o : list)
    out.push_back(o->path ? Pair(o->path->gridX, o->path->gridY) : nlohmann::json(nullptr));
  return out;
}

} // namespace

void WriteGame(nlohmann::json& out, engine::Engine& engine) {
  GameManager* gm = FindGameManager(engine);
  if (!gm) return;
  nlohmann::json game = nlohmann::json::object();
  Put(game, "IsSetting", gm->IsSetting);
  // Null until the manager has a level.
  Put(game, "level", gm->level ? nlohmann::json(gm->level->level) : nlohmann::json(nullptr));
  Put(game, "myStep", gm->myStep);
  Put(game, "myScore", gm->myScore);
  Put(game, "rankedScore", gm->rankedScore);
  Put(game, "isBonus", gm->isBonus);
  Put(game, "wasRevive", gm->wasRevive);
  Put(game, "skillProgress", gm->skillProgress);
  Put(game, "skillStepRewards", gm->skillStepRewards);
  // Route indexes as text keys, the way JSON objects need them.
  nlohmann::json taken = nlohmann::json::object();
  for (auto& [route, isTaken] : gm->IsTaken) Put(taken, std::to_string(route), isTaken);
  Put(game, "IsTaken", taken);
  Put(game, "mobs", RoutesOf(gm->mobs));
  Put(game, "disturb", RoutesOf(gm->disturb));
  Put(game, "obstacles", CellsOf(gm->obstacles));
  Put(game, "thorns", CellsOf(gm->thorns));
  // Just the route index goes in here; null means there is no bonus monster.
  MobController* bonus = gm->bonusMonster.get();
  Put(game, "bonusMonster", bonus ? nlohmann::json(bonus->PathIndex) : nlohmann::json(nullptr));
  Put(game, "bonusDetector", Pair(gm->bonusDetector[0], gm->bonusDetector[1]));
  Put(game, "isPress", gm->isPress);
  Put(game, "isEnd", gm->isEnd);
  Put(game, "isClearingStage", gm->isClearingStage);
  Put(game, "playHeld", gm->playHeld);
  nlohmann::json targets = nlohmann::json::object();
  for (auto& [name, count] : gm->caughtTarget) Put(targets, name, count);
  Put(game, "caughtTarget", targets);
  Put(game, "bonusStep", gm->bonusStep);
  Put(game, "bonusScore", gm->bonusScore);
  Put(game, "maxMonsters", GameManager::maxMonsters);
  Put(game, "maxStep", GameManager::maxStep);
  nlohmann::json broken = nlohmann::json::array();
  for (int route : gm->BrokenRoutes()) broken.push_back(route);
  Put(game, "brokenRoutes", broken);
  Put(out, "game", std::move(game));
}

void WriteGuide(nlohmann::json& out, engine::Engine& engine) {
  GuideController* guide = nullptr;
  for (engine::GameObject* object : engine.Objects())
    if ((guide = object->GetComponent<GuideController>())) break;
  if (!guide) return;
  // Indexed by the integer value of the step, so these names must stay in the order of the Step
  // enum, and a new step needs its name at the same position.
  static const char* steps[] = {"off", "demo", "yourTurn", "done"};
  nlohmann::json g = nlohmann::json::object();
  Put(g, "step", steps[int(guide->CurrentStep())]);
  GuideController::Tip tip = guide->CurrentTip();
  // Tip::Count is the value for "no tip on show" and becomes null.
  g["tip"] =
      tip == GuideController::Tip::Count ? nlohmann::json(nullptr) : nlohmann::json(GuideController::TipName(tip));
  nlohmann::json seen = nlohmann::json::array();
  // The loop goes by enum value, so the tips are listed in the order of the enum, not in the order
  // the player met them.
  for (int i = 0; i < GuideController::TipCount; ++i)
    if (guide->Seen(GuideController::Tip(i))) seen.push_back(GuideController::TipName(GuideController::Tip(i)));
  Put(g, "seen", std::move(seen));
  nlohmann::json demo = nullptr;
  // The demonstration is described just during the Demo step and once it has dots; in other cases
  // "demo" is null. The dots are given by grid coordinates.
  if (guide->CurrentStep() == GuideController::Step::Demo && !guide->DemoDots().empty()) {
    nlohmann::json dots = nlohmann::json::array();
    for (const Node* dot : guide->DemoDots()) dots.push_back(Pair(dot->gridX, dot->gridY));
    demo = nlohmann::json::object();
    Put(demo, "dots", std::move(dots));
    Put(demo, "drawn", guide->DemoDrawn());
    Put(demo, "hand", Pair(guide->HandAt().x, guide->HandAt().y));
  }
  Put(g, "demo", std::move(demo));
  Put(out, "guide", std::move(g));
}

} // namespace pondle::snapshot
