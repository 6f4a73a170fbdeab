// The "obstacle" document from outside into the game's loading and lookups and into the checker.
#include "DocumentTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return pondle::fuzz::DocumentIntoGameAndChecker("obstacle", data, size);
}
