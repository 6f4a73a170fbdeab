// A replay from outside (an upload to the server, a file given to pondle-replay): the reader refuses it with a
// reason or reads it; what reads writes back to text that reads to the same replay, and a short one plays.
#include "app/ReplayPlayer.h"
#include "replay/ReplayFormat.h"
#include <cstdlib>
#include <string_view>

using namespace pondle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  replay::ReadResult read = replay::ReadReplay(text);
  if (!read.replay) {
    // Every refusal says why, in one line (pondle-replay prints it, the server sends it in JSON).
    if (read.error.empty() || read.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  std::string written = replay::WriteReplay(*read.replay);
  replay::ReadResult again = replay::ReadReplay(written);
  if (!again.replay || replay::WriteReplay(*again.replay) != written) std::abort();
  if (replay::DocumentsHash(read.replay->documents).size() != 64) std::abort();
  // Playing costs a tick at a time: short games only, so each input stays quick.
  if (read.replay->result.ticks <= 1200) {
    ReplayOutcome outcome = PlayReplay(*read.replay);
    if (outcome.error.empty() && outcome.result.ticks > read.replay->result.ticks) std::abort();
  }
  return 0;
}
