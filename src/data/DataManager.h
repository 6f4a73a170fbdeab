#pragma once
#include "data/ConfigModel.h"
#include "data/GameData.h"
#include "data/LevelModel.h"
#include "data/MonsterConfigModel.h"
#include "data/ObstacleModel.h"
#include "data/WalkingPaths.h"
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pondle {

namespace platform {
class Random;
class Log;
} // namespace platform

// The process-wide store of the documents' records, the saved player record and two values that outlive a scene.
// Records are handed out shared and never changed after loading. The loads run on the remote configuration's
// worker thread before the main thread reads anything; everything else runs on the main thread.
class DataManager {
public:
  using GameData = pondle::GameData;

  // The process's one instance, created at the first call whichever thread makes it; or, on a thread that
  // set its own, that one.
  static DataManager& GetInstance();
  // Makes `manager` the one GetInstance() gives on this thread (nullptr: the process's again) and gives the
  // previous one. A replay played on a worker thread loads its documents into its own; the remote
  // configuration's worker sets none and so loads into the process's.
  static DataManager* SetThreadInstance(DataManager* manager);
  // The game uses GetInstance(); tests may make their own.
  DataManager() = default;
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;

  // public state
  std::shared_ptr<GameData> gameData; // none until loaded or made by DefaultData
  ConfigModel config;
  float speedFactor = 1.0f; // multiplies every monster's speed; bonus_speed during the bonus stage
  int extraStep = 0;        // the menu's gift waiting for the next game
  // The texts the documents were last loaded from, by key (a replay of a game carries them).
  std::map<std::string, std::string> documentTexts;

  // loading: each replaces what the previous load left. A repeated key keeps the first record and, when `log`
  // is given, writes an error line.
  void LoadLevels(std::vector<LevelModel> records, platform::Log* log = nullptr);
  void LoadConfig(ConfigModel record);
  void LoadMonsters(std::vector<MonsterConfigModel> records, platform::Log* log = nullptr);
  void LoadPaths(std::vector<WalkingPaths> routes);
  void LoadObstacles(std::vector<ObstacleModel> records, platform::Log* log = nullptr);

  // Number of walking routes; 0 before LoadPaths.
  int PathCount() const;
  // config.initial_step + extraStep, held at the int range.
  int StartStep() const { return StartStepWith(extraStep); }
  // config.initial_step + `extra`, held at the int range.
  int StartStepWith(std::int64_t extra) const;
  // The gift that makes a game start with `budget` steps (a replay's), held at the int range: a budget
  // no gift can reach (a forged replay's) gives a game that does not play as recorded, never an overflow.
  int ExtraStepFor(int budget) const;

  // lookups
  // The level with that number, or nullptr.
  std::shared_ptr<const LevelModel> GetLevel(int level) const;
  // The record of a kind, or a fresh default record (never nullptr).
  std::shared_ptr<const MonsterConfigModel> GetMonster(const std::string& name) const;
  // The bonus kind for `step` steps lacking: below 30 "R01", below 50 "R02", else "R03"; looked up like GetMonster.
  std::shared_ptr<const MonsterConfigModel> GetBonusMonster(int step) const;
  // The layout named by level.map, or nullptr.
  std::shared_ptr<const ObstacleModel> GetObstacleMap(const LevelModel& level) const;
  // A new list of the points of route `index`; empty for a route that does not exist.
  std::vector<Point> FindPaths(int index) const;

  // A menu gift size drawn from config.gift with one draw in [0, size); 0 without a draw when gift is empty
  // (a broken document; the error goes to `log` when given).
  int RedeemStep(platform::Random& random, platform::Log* log = nullptr) const;
  void ApplyBonusSpeed() { speedFactor = config.bonus_speed; }
  void ResetBonusSpeed() { speedFactor = 1.0f; }
  // Makes a fresh record stamped `nowTicks`; the caller saves it to the cloud.
  void DefaultData(std::int64_t nowTicks) { gameData = std::make_shared<GameData>(nowTicks); }

private:
  std::map<int, std::shared_ptr<const LevelModel>> levels;
  std::optional<std::vector<WalkingPaths>> paths; // none before LoadPaths; the index is the route index
  std::map<std::string, std::shared_ptr<const MonsterConfigModel>> monsters;
  std::map<int, std::shared_ptr<const ObstacleModel>> obstacles;
};

} // namespace pondle
