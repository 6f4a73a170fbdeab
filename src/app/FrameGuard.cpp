/*
 * Turns exceptions from game work into a false result and a log line; enough failed frames in a
 * row set the stop message, which bars further frames but not events.
 */
#include "app/FrameGuard.h"
#include <exception>

namespace pondle {

bool FrameGuard::Run(const std::function<void()>& work, bool frame) {
  if (frame && Stopped()) return false;
  std::string what;
  try {
    work();
    // Events leave the count alone, so one that succeeds between failing frames can't delay the
    // stop.
    if (frame) failedFrames_ = 0;
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "an exception of no known kind";
  }
  Log(what, frame ? "a frame" : "an event");
  if (frame && ++failedFrames_ >= StopAfterFailedFrames) {
    stopMessage_ = "The game stopped: something inside it went wrong at every frame. Reload to play on; what was "
                   "saved is kept.";
    log_.Error("game: " + std::to_string(failedFrames_) + " frames in a row failed (" + what + "); the game stops");
  }
  return false;
}

void FrameGuard::Failed(const std::string& what) { Log(what, "a completion"); }

void FrameGuard::Log(const std::string& what, const char* where) {
  // Compares with the latest text only, wherever it failed: A, A, B, A logs three lines.
  if (what == lastLogged_) return; // the same fault again: said once
  lastLogged_ = what;
  log_.Error(std::string("game: ") + where + " failed (" + what + "); the game goes on");
}

} // namespace pondle
