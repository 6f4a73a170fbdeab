#pragma once
#include <optional>
#include <string>

namespace pondle {

// One monster kind of the "monster" document.
struct MonsterConfigModel {
  // Kind name; absent only on the default record handed out for names without a record.
  std::optional<std::string> id;
  float speed = 0.0f;
  int score = 0;
  int step_reward = 0;
  // Seconds until the monster leaves by itself; 0 or less keeps it until caught.
  float appear_time = 0.0f;
  // Start value of the pass-through timer while held up at a wall of the line.
  float break_time = 0.0f;

  // A fresh record for kinds without one: no id, speed 8, score 5, break time 3.
  static MonsterConfigModel ToDefault();
};

} // namespace pondle
