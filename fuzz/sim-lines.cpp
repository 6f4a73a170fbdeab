// pondle-sim's standard input: one command per line, as its main() hands them to the simulator. Every reply must
// be one line of valid JSON, and a bad line must get an error reply.
#include "FuzzSupport.h"
#include "headless/Simulator.h"
#include <cstdlib>
#include <nlohmann/json.hpp>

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

  std::string text = input.Rest();
  long long frames = 0;
  std::size_t start = 0;
  while (start <= text.size() && !sim.QuitRequested()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto command = nlohmann::json::parse(line, nullptr, false);
    if (command.is_object() && command.value("cmd", nlohmann::json()) == "step") {
      auto n = command.value("frames", nlohmann::json(1));
      if (n.is_number_integer() && (n.get<long long>() > FrameBudget - frames)) continue;
      if (n.is_number_integer() && n.get<long long>() > 0) frames += n.get<long long>();
    }
    std::string reply = sim.HandleLine(line);
    // The reply is one line that reads back as JSON (nlohmann's parser also rejects invalid UTF-8).
    if (reply.find('\n') != std::string::npos) std::abort();
    if (nlohmann::json::parse(reply, nullptr, false).is_discarded()) std::abort();
  }
  return 0;
}
