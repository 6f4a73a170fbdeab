// pondle-sim: the real game on the headless platform, driven by JSON lines on standard input.
#include "headless/Simulator.h"
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  pondle::headless::SimOptions options;
  if (int status = options.ParseCommandLine(argc, argv); status >= 0) return status;
  pondle::headless::Simulator sim(options);
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << sim.HandleLine(line) << '\n' << std::flush;
    if (sim.QuitRequested()) break;
  }
  return 0;
}
