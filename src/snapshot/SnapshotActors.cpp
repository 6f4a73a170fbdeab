/*
 * Turns the live monsters and hazards into JSON for the snapshot. The writer looks for the
 * GameManager among the engine's objects and does nothing without one. It then runs that object's
 * lists through two helpers, one describing a monster by its route, motion and timing, the other a
 * hazard by its cell.
 */
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using nlohmann::json;
using text::Put;

namespace {

// The return after the switch answers for a value outside the four cases, so there is a name
// whatever the field holds.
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
  return "UP";
}

json DescribeMob(const MobController& mob) {
  engine::Vec3 p = mob.gameObject().Position();
  json out = json::object();
  // Null when the monster has no config, or a config without an id.
  Put(out, "kind", mob.config && mob.config->id ? json(*mob.config->id) : json(nullptr));
  Put(out, "route", mob.PathIndex);
  Put(out, "current", mob.current);
  Put(out, "position", mob.position);
  Put(out, "isReverse", mob.isReverse);
  Put(out, "x", p.x);
  Put(out, "y", p.y);
  Put(out, "face", FaceName(mob.face));
  Put(out, "isPause", mob.isPause);
  Put(out, "isCaught", mob.isCaught);
  Put(out, "currentPassTime", mob.currentPassTime);
  Put(out, "duration", mob.duration);
  return out;
}

json DescribeObject(const ObjectController& object) {
  // Which flag of the cell counts depends on the kind of object: IsThron for a thorn, IsBox for
  // the others. Without a cell the object is inactive and both coordinates are -1.
  bool active = object.path && (object.isThorn ? object.path->IsThron : object.path->IsBox);
  json out = json::object();
  Put(out, "gridX", object.path ? object.path->gridX : -1);
  Put(out, "gridY", object.path ? object.path->gridY : -1);
  Put(out, "active", active);
  return out;
}

} // namespace

// The game controller's monsters and hazard objects, each list in its own order.
void WriteActors(json& out, engine::Engine& engine) {
  GameManager* game = nullptr;
  for (auto* object : engine.Objects())
    if ((game = object->GetComponent<GameManager>())) break;
  if (!game) return;
  // Null and destroyed entries are skipped, so the array can be shorter than the list and its
  // indexes need not match.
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
  Put(out, "mobs", mobs(game->mobs));
  Put(out, "disturb", mobs(game->disturb));
  Put(out, "bonusMonster", game->bonusMonster ? DescribeMob(*game->bonusMonster) : json(nullptr));
  Put(out, "thorns", objects(game->thorns));
  Put(out, "obstacles", objects(game->obstacles));
}

} // namespace pondle::snapshot
