/*
 * Gathers the scene's mobs and hazards into JSON arrays for a state snapshot. A single pass over
 * the engine's objects asks each one for both components and passes what it finds to a describing
 * helper; the three arrays then reach the output together or not at all.
 */
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "headless/Snapshot.h"

namespace pondle::headless {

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
  // Reached only by a value outside the four cases above.
  return "UP";
}

json DescribeMob(const MobController& mob) {
  engine::Vec3 p = mob.gameObject().Position();
  // A mob without a config, or whose config has no id, is still listed, with a null kind.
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

// Without a path the object reports cell -1, -1 and inactive; otherwise isThorn picks which of the
// path's two flags counts.
json DescribeObject(const ObjectController& object) {
  bool active = object.path && (object.isThorn ? object.path->IsThron : object.path->IsBox);
  return {{"gridX", object.path ? object.path->gridX : -1},
          {"gridY", object.path ? object.path->gridY : -1},
          {"active", active}};
}

} // namespace

// Walking monsters and hazard objects of the scene, in the order they were made.
void WriteActors(json& out, engine::Engine& engine) {
  json mobs = json::array(), thorns = json::array(), obstacles = json::array();
  bool any = false;
  for (auto* object : engine.Objects()) {
    if (auto* mob = object->GetComponent<MobController>()) {
      mobs.push_back(DescribeMob(*mob));
      any = true;
    }
    if (auto* hazard = object->GetComponent<ObjectController>()) {
      (hazard->isThorn ? thorns : obstacles).push_back(DescribeObject(*hazard));
      any = true;
    }
  }
  // Reads "scene" back from the output, so it must be written before this call. GamePlay gets its
  // arrays even when empty.
  if (!any && out.value("scene", std::string()) != "GamePlay") return;
  out["mobs"] = std::move(mobs);
  out["thorns"] = std::move(thorns);
  out["obstacles"] = std::move(obstacles);
}

} // namespace pondle::headless
