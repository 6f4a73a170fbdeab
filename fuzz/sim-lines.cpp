// pondle-sim's standard input: one command per line, as its main() hands them to the simulator. Every reply must
// be one line of valid JSON, and a bad line must get an error reply.
#include "FuzzSupport.h"
#include "SimLines.h"

using namespace pondle;

namespace {

// Frames one input may run in all: a "step" beyond it is left out so that an input stays quick.
constexpr long long FrameBudget = 3000;

// How far the scene list of the first byte reaches: start-up as a player starts, or a scene opened at once.
const char* const Scenes[] = {"", "Menu", "GamePlay"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader input(data, size);
  headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  std::uint8_t first = input.Byte();
  options.scene = Scenes[first % 3];
  options.seed = first / 3u;
  headless::Simulator sim(options);

  fuzz::RunSimLines(sim, input.Rest(), FrameBudget);
  return 0;
}
