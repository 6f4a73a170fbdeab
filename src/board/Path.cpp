/*
 * Changes the marks of one grid cell, tests points against it and recolours its optional visual.
 */
#include "board/Path.h"
#include "board/DotMap.h"

namespace pondle {

Path::Path(int _gridX, int _gridY) : gridX(_gridX), gridY(_gridY), IsVoid(true) {}

Path::Path(engine::Vec2 pos, int _gridX, int _gridY) : gridX(_gridX), gridY(_gridY), _pos(pos) {}

void Path::Reset() {
  ObstacleRoot = nullptr;
  IsObstacle = false;
  coverL = false;
  coverT = false;
  coverR = false;
  coverB = false;
}

void Path::SetThorn(bool on) {
  // Setting the same value again does not reach the board. The flag is written before the call, so
  // the board finds the new value.
  if (IsThron == on) return;
  IsThron = on;
  if (_board) _board->OnThornChanged(*this);
}

bool Path::isHit(engine::Vec2 point) const { return engine::Vec2::Distance(_pos, point) <= 0.4f; }

void Path::Show(bool isShow) {
  if (auto* r = renderer.get()) r->color = isShow ? engine::Color::Black() : _original;
}

} // namespace pondle
