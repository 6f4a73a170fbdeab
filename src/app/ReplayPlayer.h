#pragma once
#include "replay/Replay.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondle {

// What playing a replay computed, and where it parted from what the replay says.
struct ReplayOutcome {
  std::string error;                           // set when the replay could not be played at all
  replay::ReplayResult result;                 // computed
  std::vector<replay::Checkpoint> checkpoints; // computed
  std::size_t checkpointsAgreeing = 0;         // recorded checkpoints the computed ones match
  bool resultAgrees = false;
  // The first tick where a checkpoint or the result differs; none when everything agrees.
  std::optional<std::int64_t> firstDifference;
  std::string difference; // what differs there
  // What the boards rank: the highest score the game reported (after a capture, so without the credit
  // of steps left at game over) and the highest level it set up.
  int reportedScore = 0;
  int levelSetUp = 0;
  bool Verified() const { return error.empty() && !firstDifference; }
};

// Plays a replay (as ReadReplay gave it) on the in-memory platform, as fast as it can, with no sound and no
// game services, up to the first checkpoint that differs. Safe to call from several threads at once: each call
// plays with a data manager and a game-services wrapper of its own.
ReplayOutcome PlayReplay(const replay::Replay& replay);

} // namespace pondle
