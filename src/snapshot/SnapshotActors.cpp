/*
 * Adds the running game's monsters and hazards to the snapshot, by finding the GameManager among
 * the engine's objects and describing what its lists point to. Without a GameManager no key is
 * added; with one, empty lists still give empty arrays. Null and destroyed list entries are
 * skipped, so a position in the output need not match the position in the game's list.
 */
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

using nlohmann::json;

namespace {

const char* FaceName(MobController::Direction face) {
  switch (face) {
  case MobController::Direction::LEFT:
    return "LEFT";
  case MobController::Direction::UP:
    return "UP";
  case MobController::Direction::RIGHT:
    return "RIGHT";
  case MobController::Direction::BOTTOM:
    return "BOTTOM";
  }
  // Reached by a value that has no case above, so the face is still a valid name.
  return "UP";
}

json DescribeMob(const MobController& mob) {
  engine::Vec3 p = mob.gameObject().Position();
  // A monster without a config or an id is still listed, with a null kind.
  return {{"kind", mob.config && mob.config->id ? json(*mob.config->id) : json(nullptr)},
          {"route", mob.PathIndex},
          {"current", mob.current},
          {"position", mob.position},
          {"isReverse", mob.isReverse},
          {"x", p.x},
          {"y", p.y},
          {"face", FaceName(mob.face)},
          {"isPause", mob.isPause},
          {"isCaught", mob.isCaught},
          {"currentPassTime", mob.currentPassTime},
          {"duration", mob.duration}};
}

json DescribeObject(const ObjectController& object) {
  // A thorn reads its cell's IsThron and any other object IsBox. Without a cell the object is
  // inactive, at -1, -1.
  bool active = object.path && (object.isThorn ? object.path->IsThron : object.path->IsBox);
  return {{"gridX", object.path ? object.path->gridX : -1},
          {"gridY", object.path ? object.path->gridY : -1},
          {"active", active}};
}

} // namespace

// The game controller's monsters and hazard objects, each list in its own order.
void WriteActors(json& out, engine::Engine& engine) {
  GameManager* game = nullptr;
  // Stops at the first match; when no object has the component, the last lookup leaves game null.
  for (auto* object : engine.Objects())
    if ((game = object->GetComponent<GameManager>())) break;
  if (!game) return;
  auto mobs = [](const std::vector<MobController*>& list) {
    json all = json::array();
    for (auto* mob : list)
      if (mob && !mob->gameObject().IsDestroyed()) all.push_back(DescribeMob(*mob));
    return all;
  };
  auto objects = [](const std::vector<ObjectController*>& list) {
    json all = json::array();
    for (auto* object : list)
      if (object && !object->gameObject().IsDestroyed()) all.push_back(DescribeObject(*object));
    return all;
  };
  out["mobs"] = mobs(game->mobs);
  out["disturb"] = mobs(game->disturb);
  out["bonusMonster"] = game->bonusMonster ? DescribeMob(*game->bonusMonster) : json(nullptr);
  out["thorns"] = objects(game->thorns);
  out["obstacles"] = objects(game->obstacles);
}

} // namespace pondle::snapshot
