/*
 * Turns loaded record lists into lookup tables and answers from them. Levels, monsters and
 * obstacle layouts go through Fill, which moves each kept record into shared constant storage, so
 * one already handed out outlives a later load that clears its table. Routes stay a list read by
 * index, and the configuration is a plain value behind the step sums and gifts. GetInstance
 * chooses the store: the calling thread's own if one is set, otherwise the shared one.
 */
#include "data/DataManager.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include <algorithm>
#include <cstdint>
#include <limits>

namespace pondle {

namespace {

std::string KeyText(int key) { return std::to_string(key); }
std::string KeyText(const std::string& key) { return "\"" + key + "\""; }

// Adds each record under its key in document order; the first of a repeated key stays.
template <class Key, class Record, class KeyOf>
void Fill(std::map<Key, std::shared_ptr<const Record>>& table, std::vector<Record>& records, KeyOf keyOf,
          platform::Log* log, const char* document, const char* what) {
  table.clear();
  for (Record& record : records) {
    // Taken as a copy, because the record is moved into the table below and a reference into it
    // would then be left with a moved-from key.
    Key key = keyOf(record);
    if (table.count(key)) {
      if (log)
        log->Error(std::string("Document \"") + document + "\": repeated " + what + " " + KeyText(key) +
                   "; keeping the first");
      continue;
    }
    table.emplace(key, std::make_shared<const Record>(std::move(record)));
  }
}

} // namespace

namespace {
thread_local DataManager* threadInstance = nullptr;
}

DataManager* DataManager::SetThreadInstance(DataManager* manager) {
  // Handed back so that the caller can restore it later; neither pointer is owned here.
  DataManager* previous = threadInstance;
  threadInstance = manager;
  return previous;
}

DataManager& DataManager::GetInstance() {
  if (threadInstance) return *threadInstance;
  // A function-local static is initialised exactly once, even when the worker and the main thread race to it.
  static DataManager manager;
  return manager;
}

void DataManager::LoadLevels(std::vector<LevelModel> records, platform::Log* log) {
  Fill(
      levels, records, [](const LevelModel& r) { return r.level; }, log, "level", "level number");
}

void DataManager::LoadConfig(ConfigModel record) { config = std::move(record); }

// A record without an id is filed under the empty string, so a second one counts as repeated.
void DataManager::LoadMonsters(std::vector<MonsterConfigModel> records, platform::Log* log) {
  Fill(
      monsters, records, [](const MonsterConfigModel& r) { return r.id.value_or(std::string()); }, log, "monster",
      "id");
}

void DataManager::LoadPaths(std::vector<WalkingPaths> routes) { paths = std::move(routes); }

void DataManager::LoadObstacles(std::vector<ObstacleModel> records, platform::Log* log) {
  Fill(
      obstacles, records, [](const ObstacleModel& r) { return r.id; }, log, "obstacle", "layout id");
}

int DataManager::PathCount() const { return paths ? int(paths->size()) : 0; }

int DataManager::StartStepWith(std::int64_t extra) const {
  // Added in 64 bits before clamping: an initial_step of 20 with an extra of 2147483647 would
  // overflow an int, and is held at 2147483647 instead.
  std::int64_t steps = std::int64_t(config.initial_step) + extra;
  return int(std::clamp<std::int64_t>(steps, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int DataManager::ExtraStepFor(int budget) const {
  // The inverse of StartStepWith: with an initial_step of 20, a budget of 35 gives 15, and 20 + 15
  // is 35 again.
  std::int64_t extra = std::int64_t(budget) - config.initial_step;
  return int(std::clamp<std::int64_t>(extra, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::shared_ptr<const LevelModel> DataManager::GetLevel(int level) const {
  auto it = levels.find(level);
  return it == levels.end() ? nullptr : it->second;
}

std::shared_ptr<const MonsterConfigModel> DataManager::GetMonster(const std::string& name) const {
  auto it = monsters.find(name);
  if (it != monsters.end()) return it->second;
  // Built anew on each miss and not stored, so an unknown name stays unknown to the table.
  return std::make_shared<const MonsterConfigModel>(MonsterConfigModel::ToDefault());
}

std::shared_ptr<const MonsterConfigModel> DataManager::GetBonusMonster(int step) const {
  return GetMonster(step < 30 ? "R01" : (step < 50 ? "R02" : "R03"));
}

std::shared_ptr<const ObstacleModel> DataManager::GetObstacleMap(const LevelModel& level) const {
  auto it = obstacles.find(level.map);
  return it == obstacles.end() ? nullptr : it->second;
}

std::vector<Point> DataManager::FindPaths(int index) const {
  // The negative test has to come before the cast below, which would turn -1 into a huge index.
  if (!paths || index < 0 || index >= PathCount()) return {};
  return (*paths)[std::size_t(index)].path;
}

int DataManager::RedeemStep(platform::Random& random, platform::Log* log) const {
  const auto& gift = config.gift;
  if (gift.empty()) {
    if (log) log->Error("The configuration has no gift sizes; the gift is 0 steps");
    return 0;
  }
  int i = random.Range(0, int(gift.size()));
  return gift[std::size_t(std::clamp(i, 0, int(gift.size()) - 1))];
}

} // namespace pondle
