#pragma once
#include "platform/Log.h"
#include <functional>
#include <string>

namespace pondle {

// Keeps every exception inside a front-end's frame loop. What the game runs from outside (a frame, a pointer
// event, a completion of the network or the store) goes through Run: an exception is caught there and logged
// with one error line, and the game goes on. A fault that is there frame after frame leaves nothing sound to go
// on with: after StopAfterFailedFrames failed frames in a row the game stops, and Stopped() says why in words a
// player reads. The same fault is logged once, not at every frame.
class FrameGuard {
public:
  // Half a second of frames at 60 frames per second that all failed.
  static constexpr int StopAfterFailedFrames = 30;

  explicit FrameGuard(platform::Log& log) : log_(log) {}

  // Runs a frame: false when it threw (and was logged); once stopped, runs no frame and gives false.
  bool Frame(const std::function<void()>& frame) { return Run(frame, true); }
  // Runs one event or completion outside a frame: false when it threw (and was logged).
  bool Event(const std::function<void()>& work) { return Run(work, false); }
  // Reports a failure caught elsewhere (a completion a queue ran on), as Event would have.
  void Failed(const std::string& what);

  bool Stopped() const { return !stopMessage_.empty(); }
  // Why the game stopped, for the player; empty while it runs.
  const std::string& StopMessage() const { return stopMessage_; }

private:
  bool Run(const std::function<void()>& work, bool frame);
  void Log(const std::string& what, const char* where);

  platform::Log& log_;
  int failedFrames_ = 0;
  std::string lastLogged_;
  std::string stopMessage_;
};

} // namespace pondle
