#pragma once
#include <vector>

namespace pondle {

// A path cell in path-grid coordinates.
struct Point {
  int x = 0;
  int y = 0;
  Point() = default;
  Point(int x, int y) : x(x), y(y) {}
  bool operator==(const Point&) const = default;
};

// One walking route of the "path" document; its position in the document is its route index.
struct WalkingPaths {
  std::vector<Point> path;
};

} // namespace pondle
