#pragma once
// What the pondle-sim targets share: the lines of an input handed to the simulator as its main() hands them, each
// reply checked to be one line of valid JSON.
#include "headless/Simulator.h"
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace pondle::fuzz {

// Runs the lines of `text`; a "step" beyond `frameBudget` frames in all is left out so that an input stays quick.
inline void RunSimLines(headless::Simulator& sim, const std::string& text, long long frameBudget) {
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
      if (n.is_number_integer() && (n.get<long long>() > frameBudget - frames)) continue;
      if (n.is_number_integer() && n.get<long long>() > 0) frames += n.get<long long>();
    }
    std::string reply = sim.HandleLine(line);
    // The reply is one line that reads back as JSON (nlohmann's parser also rejects invalid UTF-8).
    if (reply.find('\n') != std::string::npos) std::abort();
    if (nlohmann::json::parse(reply, nullptr, false).is_discarded()) std::abort();
  }
}

} // namespace pondle::fuzz
