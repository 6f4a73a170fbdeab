#pragma once
#include <string>
#include <vector>

namespace pondle {

// One piece of an obstacle layout: a block on a path cell, or (isWalkingPath false) an electrified dot.
struct ObstaclePath {
  std::string type;
  bool isWalkingPath = false;
  int x = 0;
  int y = 0;
};

// One obstacle layout of the "obstacle" document, named by `LevelModel::map`.
struct ObstacleModel {
  int id = 0;
  std::vector<ObstaclePath> paths;
};

} // namespace pondle
