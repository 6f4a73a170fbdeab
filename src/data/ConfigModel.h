#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pondle {

// One combo band: a catch of at least `min` monsters multiplies its points by `reward`.
struct Combo {
  int id = 0;
  int min = 0;
  // Ranks bands against each other; never compared with the catch count.
  int max = 0;
  int reward = 0;
  std::string label;
};

// The "config" document: board size, step budgets, combo bands and the menu's gift sizes.
struct ConfigModel {
  std::string android_version;
  std::string ios_version;
  int column = 0;
  int row = 0;
  int balance_step = 0;
  int initial_step = 0;
  float bonus_speed = 0.0f;
  float thorn_appear = 0.0f;
  std::vector<Combo> combo;
  std::vector<int> gift;

  // Among the bands whose `min` is at most `count`, the one with the greatest `max` (the earliest on a tie);
  // none when no band is reached.
  std::optional<Combo> GetComboMessage(int count) const;
};

} // namespace pondle
