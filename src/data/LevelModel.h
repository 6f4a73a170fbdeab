#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pondle {

namespace platform {
class Random;
class Log;
} // namespace platform

// A level's bonus stage. A level without `monster` has no bonus stage.
struct Bonus {
  std::optional<std::vector<std::string>> monster;
  int time = 0;
};

// Up to three targets; an empty name is no target, "Combo" counts combos instead of monsters.
struct Achivement {
  std::string first;
  int first_count = 0;
  std::string second;
  int second_count = 0;
  std::string third;
  int third_count = 0;
};

// One level of the "level" document.
struct LevelModel {
  int level = 0;
  // Percentage of spawns drawn from the non-target kinds.
  int target_rate = 0;
  int clear_stage_step = 0;
  bool next_bonus = false;
  Bonus bonus;
  std::vector<std::string> monster_type;
  std::vector<std::string> disturb;
  int map = 0;
  Achivement achivement;
  int thorn_count = 0;

  // True when the level leads into a bonus stage.
  bool HasBonus() const { return bonus.monster.has_value(); }

  // A target kind for the next spawn, or none (the caller then takes a non-target). Draws [0, 100) first,
  // then a target slot in [0, 2) or [0, 3) when more than one slot can hold a kind.
  std::optional<std::string> GetRandomWithRate(platform::Random& random) const;
  // A kind of `monster_type` that is no target, drawn uniformly; the empty name, without a draw, when the level
  // lists none (a broken document; the error goes to `log` when given).
  std::string GetRandomNonTarget(platform::Random& random, platform::Log* log = nullptr) const;
  // A kind of `bonus.monster`, drawn uniformly; the empty name, without a draw, when the list is absent or empty.
  std::string GetRandomBonus(platform::Random& random, platform::Log* log = nullptr) const;
};

} // namespace pondle
