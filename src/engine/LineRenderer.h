#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include <vector>

namespace pondle::engine {

// Draws a polyline through world points, its colour blended from start to end.
class LineRenderer : public Component {
public:
  std::vector<Vec3> points;
  Color startColor = Color::White();
  Color endColor = Color::White();
  float width = 0.15f; // world units

  int PositionCount() const { return int(points.size()); }
  void SetPositionCount(int count) { points.resize(count < 0 ? 0 : std::size_t(count)); }
  void SetPosition(int index, Vec3 p) {
    if (index >= 0 && std::size_t(index) < points.size()) points[std::size_t(index)] = p;
  }
};

} // namespace pondle::engine
