#pragma once
#include "headless/Simulator.h"
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

namespace pondle::test {

// The longest a wait lasts while a finished game is queued on the server, in real time: its verification
// workers take what the machine gives them, however few frames the game steps meanwhile.
constexpr std::chrono::seconds QueuedRunWait{120};

// Steps `sim` a frame at a time until `done` holds of its snapshot; false after `frames` frames. Frames in which a
// finished game waits on the server to be played (its upload answered 202, its answer not come yet) do not
// count while the server answers: that wait is the server's, and lasts while the run is queued, up to QueuedRunWait
// of real time.
inline bool StepOnline(headless::Simulator& sim, const std::function<bool(const nlohmann::json&)>& done,
                       int frames = 600) {
  const auto giveUp = std::chrono::steady_clock::now() + QueuedRunWait;
  for (int counted = 0; counted < frames;) {
    nlohmann::json state = sim.State();
    if (done(state)) return true;
    const nlohmann::json& online = state["services"]["online"];
    bool queued = online.is_object() && online.value("queuedRun", false) && online.value("reachable", false);
    if (!queued || std::chrono::steady_clock::now() >= giveUp)
      ++counted;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the server's workers get the machine meanwhile
    sim.Step(1);
  }
  return done(sim.State());
}

} // namespace pondle::test
