// pondle-sim: the real game on the headless platform, driven by JSON lines on standard input.
#include "headless/Simulator.h"
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  pondle::headless::SimOptions options;
  std::string error;
  if (!options.Parse(argc, argv, error)) {
    std::fprintf(stderr,
                 "pondle-sim: %s\nusage: pondle-sim [--content DIR|URL] [--seed N] [--fps N] [--data DIR] "
                 "[--now TICKS] [--scene NAME] [--fault NAME]... [--start-level N] [--record FILE]"
                 " [--services URL]\n",
                 error.c_str());
    return 2;
  }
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
