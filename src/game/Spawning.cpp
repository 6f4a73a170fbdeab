/*
 * Fills the board for a stage and keeps it filled while play runs. ResetMonster clears the old
 * stage and starts timed sequences, which build walkers, obstacle pieces and thorns and enter them
 * in the controller's lists. When a walker or thorn ends, its callback drops it from its list and
 * starts a replacement. Walkers share the routes through the marks in IsTaken: a route is marked
 * when drawn and must be unmarked when its walker ends or cannot be built. BuildRouteCells has to
 * run before the first walker is built, because BuildMonster takes its cells from there.
 */
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/DotMap.h"
#include "board/Node.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "data/Util.h"
#include "game/GameManager.h"
#include "ui/GameTopBar.h"
#include <algorithm>
#include <string>

namespace pondle {

// The position in routeCells_ is the route number, so a broken route keeps its empty slot and the
// numbers after it stay right.
void GameManager::BuildRouteCells() {
  DataManager& data = DataManager::GetInstance();
  int routes = data.PathCount();
  routeCells_.assign(std::size_t(routes), {});
  brokenRoutes_.clear();
  for (int r = 0; r < routes; ++r) {
    std::vector<Path*>& cells = routeCells_[std::size_t(r)];
    for (const Point& p : data.FindPaths(r)) {
      Path* cell = dotMap ? dotMap->GetPath(p.x, p.y) : nullptr;
      if (!cell || cell->IsVoid) {
        ReportOnce("GameManager: route " + std::to_string(r) + " names no walkable cell at (" + std::to_string(p.x) +
                   ", " + std::to_string(p.y) + "); the route is not used");
        // A route is used whole or not at all: if the third point is bad, the two cells already
        // collected are dropped and the remaining points are not looked at.
        cells.clear();
        brokenRoutes_.insert(r);
        break;
      }
      cells.push_back(cell);
    }
    // Routes found broken above are empty too; testing the set first keeps them from being
    // reported a second time as too short.
    if (!brokenRoutes_.count(r) && cells.size() < 2) {
      ReportOnce("GameManager: route " + std::to_string(r) + " has fewer than 2 cells; the route is not used");
      brokenRoutes_.insert(r);
    }
  }
}

// The route is marked before it is returned, so several draws in the same frame give different
// routes. From then on the caller owns the mark and must clear it if no walker comes of it.
int GameManager::TakeFreeRoute() {
  freeScratch_.clear();
  for (auto& [route, taken] : IsTaken)
    if (!taken && !brokenRoutes_.count(route)) freeScratch_.push_back(route);
  if (freeScratch_.empty()) return -1;
  // This relies on the integer Range leaving out its upper bound: with 3 free routes the index
  // must be 0, 1 or 2.
  int route = freeScratch_[std::size_t(engine().platform.random->Range(0, int(freeScratch_.size())))];
  IsTaken[route] = true;
  return route;
}

bool GameManager::PictureOf(const std::vector<std::string>& pictures, const char* arrayName, const std::string& kind,
                            std::string& picture) {
  int i = Util::GetMonsterId(kind);
  // The index counts from 0 and the message from 1, so index 4 is reported as picture number 5. On
  // failure `picture` is left untouched.
  if (i < 0 || std::size_t(i) >= pictures.size()) {
    ReportOnce("GameManager: kind \"" + kind + "\" has picture number " + std::to_string(i + 1) + ", outside " +
               arrayName + " (" + std::to_string(pictures.size()) + ")");
    return false;
  }
  picture = pictures[std::size_t(i)];
  return true;
}

// Neither enters the monster in a list nor frees the route on failure; both are left to the
// caller, which knows whether it made a monster or a killer.
MobController* GameManager::BuildMonster(int route, bool withDisappear, bool isKiller, const engine::Template& body,
                                         std::shared_ptr<const engine::AnimationSet> animation,
                                         const std::string& picture, std::shared_ptr<const MonsterConfigModel> config) {
  if (route < 0 || std::size_t(route) >= routeCells_.size() || brokenRoutes_.count(route)) return nullptr;
  engine::GameObject& object = engine().Instantiate(mob);
  MobController* monster = object.GetComponent<MobController>();
  if (!monster) {
    ReportOnce("GameManager: the monster template has no MobController");
    engine().Destroy(object);
    return nullptr;
  }
  // The walker reports its end by route number alone. That identifies it because a marked route is
  // not drawn again; the kind of walker decides which list is searched.
  MobController::Disappear disappear;
  if (withDisappear) {
    if (isKiller)
      disappear = [this](int pathIndex) { SawDissapper(pathIndex); };
    else
      disappear = [this](int pathIndex) { MonsterDissapper(pathIndex); };
  }
  monster->SetUp(
      routeCells_[std::size_t(route)], route, [this](Node* node) { BreakThrough(node); }, std::move(disappear), body,
      std::move(animation), picture, std::move(config));
  return monster;
}

// Sets every target's count back to zero for the current level, so `level` must already be the new
// one. The second and third targets are optional, and an empty name adds no entry.
void GameManager::SetupAchivement() {
  caughtTarget.clear();
  if (!level) return;
  const Achivement& a = level->achivement;
  caughtTarget[a.first] = 0;
  if (!a.second.empty()) caughtTarget[a.second] = 0;
  if (!a.third.empty()) caughtTarget[a.third] = 0;
  if (gameTopBar) gameTopBar->SetupAchivement(*level, monsterSprites, comboSprites.empty() ? "" : comboSprites[0]);
}

// Starts at most one monster. The route is reserved now, not after the delay, so that spawns
// waiting together cannot pick the same one. The cap counts only monsters already on the board, so
// a caller that starts several at once has to limit the number itself.
void GameManager::CheckGenMonster(float delay) {
  if (int(mobs.size()) >= MonsterCap() || !level) return;
  int route = TakeFreeRoute();
  if (route < 0) return;
  platform::Random& random = *engine().platform.random;
  std::string kind;
  if (isBonus) {
    kind = level->GetRandomBonus(random, engine().platform.log);
  } else if (auto target = level->GetRandomWithRate(random)) {
    kind = *target;
  } else {
    kind = level->GetRandomNonTarget(random, engine().platform.log);
  }
  std::string picture;
  int i = Util::GetMonsterId(kind);
  if (!PictureOf(monsterSprites, "monsterSprites", kind, picture)) {
    IsTaken[route] = false;
    return;
  }
  // The index cannot be negative here, since PictureOf has turned such a kind down. A kind with a
  // picture but no animation set goes on with a null one.
  auto animation = std::size_t(i) < runtimeAnimators.size() ? runtimeAnimators[std::size_t(i)] : nullptr;
  ++pendingMobs_;
  engine().StartSequence(*this, GenMob(route, delay, picture, animation, DataManager::GetInstance().GetMonster(kind)));
}

// The parameters are taken by value because the sequence outlives the call that started it;
// references could dangle after the first wait.
engine::Sequence GameManager::GenMob(int index, float delay, std::string type,
                                     std::shared_ptr<const engine::AnimationSet> animatorController,
                                     std::shared_ptr<const MonsterConfigModel> monsterConfig) {
  if (delay > 0)
    co_await engine::WaitSeconds(delay);
  else
    co_await engine::WaitFrame();
  // Counted down before the build, so a monster that cannot be made does not stay pending.
  --pendingMobs_;
  if (MobController* m = BuildMonster(index, true, false, monsterPerfabs, std::move(animatorController), type,
                                      std::move(monsterConfig))) {
    // One that arrives while play stands still (behind the game-over board) waits like the others.
    if (isEnd) m->Pause();
    mobs.push_back(m);
  } else
    IsTaken[index] = false;
}

// The route is freed and the entry erased before the replacement is requested: with 10 of 10
// monsters on the board, the cap would otherwise refuse it. An unknown route number changes
// nothing.
void GameManager::MonsterDissapper(int pathIndex) {
  auto it = std::find_if(mobs.begin(), mobs.end(), [&](MobController* m) { return m->PathIndex == pathIndex; });
  if (it == mobs.end()) return;
  MobController* m = *it;
  IsTaken[m->PathIndex] = false;
  m->Kill();
  mobs.erase(it);
  CheckGenMonster(engine().platform.random->Range(2.0f, 5.0f));
}

// isBonus must be set before this call, as it decides the cap (20 or 10), the kinds drawn and
// whether hazards are made.
void GameManager::ResetMonster() {
  // A new stage begins: replacements started while play stood still (a killer or thorn that ran out
  // after the level ended) belong to the stage that is over and must not appear in this one.
  StopSequences();
  for (auto& [route, taken] : IsTaken) taken = false;
  for (MobController* m : mobs) m->Kill();
  mobs.clear();
  // The monsters reserve their routes at once, while killers draw theirs after a wait, from what
  // is left. When the routes run out, the remaining calls do nothing.
  for (int i = 0; i < MonsterCap(); ++i) CheckGenMonster(newStageDelay);
  GenDisturb();
}

void GameManager::StopSequences() {
  engine().StopAllSequences(*this);
  // Cancelled spawns never reach their own countdown in GenMob, so the count is cleared here.
  pendingMobs_ = 0;
}

void GameManager::GenDisturb() {
  // Killers keep their routes marked: this runs only right after every route was freed or created.
  for (MobController* k : disturb) k->Kill();
  disturb.clear();
  DataManager& data = DataManager::GetInstance();
  if (!isBonus && level)
    for (const std::string& name : level->disturb) engine().StartSequence(*this, GenKiller(data.GetMonster(name)));
  for (ObjectController* o : obstacles) o->Kill();
  obstacles.clear();
  // Electrified dots are in none of the lists, so they are reset through the board. The new layout
  // lights its dots at least a frame later.
  if (dotMap) dotMap->ResetLight();
  if (!isBonus && level)
    if (auto layout = data.GetObstacleMap(*level)) engine().StartSequence(*this, GenObstacle(layout));
  // Cleaned thorns do not report, so none is replaced.
  for (ObjectController* t : thorns) t->Clean();
  thorns.clear();
  if (!isBonus && level) {
    // More thorns than cells could never be placed; a document asking for billions must not exhaust memory.
    int cells = 0;
    if (dotMap)
      for (auto& column : dotMap->paths)
        for (auto& cell : column) cells += cell.IsVoid ? 0 : 1;
    // With 50 thorns asked for and 36 cells that are not void, 36 are started; zero or a negative
    // count starts none.
    int count = level->thorn_count;
    if (count > cells) {
      ReportOnce("GameManager: level " + std::to_string(level->level) + " asks for " + std::to_string(count) +
                 " thorns; the board has room for " + std::to_string(cells));
      count = cells;
    }
    for (int i = 0; i < count; ++i) engine().StartSequence(*this, GenThorn());
  }
}

// The route is drawn after the wait, so a waiting killer holds none. If none is free by then, this
// killer does not appear and no new attempt is made.
engine::Sequence GameManager::GenKiller(std::shared_ptr<const MonsterConfigModel> killer) {
  co_await engine::WaitSeconds(engine().platform.random->Range(0.5f, 2.0f));
  int route = TakeFreeRoute();
  if (route < 0) co_return;
  std::string kind = killer && killer->id ? *killer->id : std::string();
  std::string picture;
  if (!PictureOf(disturbSprites, "disturbSprites", kind, picture)) {
    IsTaken[route] = false;
    co_return;
  }
  // A killer keeps the animation of its own body.
  if (MobController* k = BuildMonster(route, true, true, sawPerfabs, nullptr, picture, std::move(killer)))
    disturb.push_back(k);
  else
    IsTaken[route] = false;
}

void GameManager::SawDissapper(int pathIndex) {
  auto it = std::find_if(disturb.begin(), disturb.end(), [&](MobController* k) { return k->PathIndex == pathIndex; });
  if (it == disturb.end()) return;
  if (platform::Log* log = engine().platform.log)
    log->Info("Killer: " + std::to_string(it - disturb.begin()) + ":" + std::to_string(pathIndex));
  MobController* k = *it;
  // The name is copied before Kill, since it is needed afterwards to send a killer of the same
  // kind.
  std::string name = k->config && k->config->id ? *k->config->id : std::string();
  IsTaken[k->PathIndex] = false;
  k->Kill();
  disturb.erase(it);
  engine().StartSequence(*this, GenKiller(DataManager::GetInstance().GetMonster(name)));
}

// A bad piece is reported and skipped, and the rest of the layout is still placed. Pieces on the
// walking path become objects on a cell; the others electrify an existing dot.
engine::Sequence GameManager::GenObstacle(std::shared_ptr<const ObstacleModel> obs) {
  co_await engine::WaitFrame();
  if (!obs || !dotMap) co_return;
  for (const ObstaclePath& piece : obs->paths) {
    std::string picture;
    if (!PictureOf(obstacleSprites, "obstacleSprites", piece.type, picture)) continue;
    if (piece.isWalkingPath) {
      Path* cell = dotMap->GetPath(piece.x, piece.y);
      if (!cell || cell->IsVoid) {
        ReportOnce("GameManager: obstacle layout " + std::to_string(obs->id) + " names no walkable cell at (" +
                   std::to_string(piece.x) + ", " + std::to_string(piece.y) + ")");
        continue;
      }
      engine::GameObject& object = engine().Instantiate(this->obj);
      ObjectController* block = object.GetComponent<ObjectController>();
      if (!block) {
        ReportOnce("GameManager: the hazard template has no ObjectController");
        engine().Destroy(object);
        continue;
      }
      // Unlike a thorn, a block is given no callbacks, so it reports nothing here and stays listed
      // until GenDisturb clears it.
      block->SetUp(cell, monsterPerfabs, picture);
      obstacles.push_back(block);
    } else {
      Node* dot = dotMap->GetNode(piece.x, piece.y);
      if (!dot) {
        ReportOnce("GameManager: obstacle layout " + std::to_string(obs->id) + " names no dot at (" +
                   std::to_string(piece.x) + ", " + std::to_string(piece.y) + ")");
        continue;
      }
      dot->TurnLight(picture, thunder);
    }
  }
}

// Places one thorn. The cell is picked after the wait, and if the board offers none the sequence
// ends without a thorn.
engine::Sequence GameManager::GenThorn() {
  co_await engine::WaitFrame();
  Path* cell = dotMap ? dotMap->GetRandomThorn() : nullptr;
  if (!cell) co_return;
  std::string picture;
  if (!PictureOf(obstacleSprites, "obstacleSprites", "Ob01", picture)) co_return;
  engine::GameObject& object = engine().Instantiate(this->obj);
  ObjectController* thorn = object.GetComponent<ObjectController>();
  if (!thorn) {
    ReportOnce("GameManager: the hazard template has no ObjectController");
    engine().Destroy(object);
    co_return;
  }
  // The end callback carries the thorn itself as well as its cell, so that ThornDisappear can find
  // the exact entry.
  thorn->SetUp(
      cell, thornPerfabs, picture, [this](Node* node) { BreakThrough(node); },
      [this, thorn](Path* path) { ThornDisappear(path, thorn); });
  thorns.push_back(thorn);
}

void GameManager::ThornDisappear(Path* path, ObjectController* reporter) {
  if (!path) return;
  if (platform::Log* log = engine().platform.log)
    log->Info("path " + std::to_string(path->gridX) + "," + std::to_string(path->gridY));
  // Two thorns may share a cell; the one that is gone must leave the list, not its live twin.
  auto it = std::find(thorns.begin(), thorns.end(), reporter);
  // Without a listed reporter, the first thorn on the same grid position is taken instead.
  if (it == thorns.end())
    it = std::find_if(thorns.begin(), thorns.end(), [&](ObjectController* t) {
      return t->path && t->path->gridX == path->gridX && t->path->gridY == path->gridY;
    });
  if (it == thorns.end()) return;
  thorns.erase(it);
  // Each thorn removed starts one new one, which keeps the level's number as long as a cell can be
  // found.
  engine().StartSequence(*this, GenThorn());
}

} // namespace pondle
