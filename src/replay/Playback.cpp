/*
 * Turns recorded events back into engine input, one tick per call. A cursor moves forward through
 * the event list, so ticks must come in rising order. The pointer state kept between calls carries
 * a held press and its last position through ticks without events.
 */
#include "replay/Playback.h"

namespace pondle::replay {

void Playback::Feed(engine::Engine& engine, std::int64_t tick) {
  // The edges last one tick; held and world carry over from the tick before.
  input_.wentDown = input_.wentUp = input_.onControl = false;
  while (next_ < replay_.events.size() && replay_.events[next_].tick < tick) ++next_;
  for (; next_ < replay_.events.size() && replay_.events[next_].tick == tick; ++next_) {
    const ReplayEvent& e = replay_.events[next_];
    engine::Vec2 at{float(e.x) * engine::Input::WorldStep, float(e.y) * engine::Input::WorldStep};
    switch (e.kind) {
    case ReplayEvent::Kind::Down:
      input_.wentDown = input_.held = true;
      input_.world = at;
      break;
    case ReplayEvent::Kind::Move:
      input_.world = at;
      break;
    case ReplayEvent::Kind::Up:
      input_.wentUp = true;
      input_.held = false;
      input_.world = at;
      break;
    case ReplayEvent::Kind::Press:
      engine.PressControl(e.control);
      break;
    case ReplayEvent::Kind::Hidden:
    case ReplayEvent::Kind::Shown:
      if (onPage) onPage(e.kind == ReplayEvent::Kind::Hidden);
      break;
    }
  }
  engine.PlayInput(input_);
}

} // namespace pondle::replay
