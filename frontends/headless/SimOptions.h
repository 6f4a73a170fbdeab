#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondle::headless {

// Command-line options of pondle-sim.
struct SimOptions {
  std::string content = "content"; // directory or http:// base URL of the five documents
  std::uint32_t seed = 1;
  std::optional<std::uint32_t> gameSeed; // the first game's seed, as a ticket from the server gives it
  std::string ticket;                    // the first game's ticket from the server, kept in its replay
  int fps = 60;
  std::string dataDir;                // where prefs and the local game-services store live; empty: in memory
  std::optional<std::int64_t> now;    // wall clock at start, local ticks
  std::string scene;                  // open this scene straight after loading the documents
  std::vector<std::string> faults;    // platform faults to inject
  std::vector<std::string> languages; // the device's preferred languages, first first ("de-AT", "en")
  bool reduceMotion = false;          // the device asks for less motion (a choice kept in --data wins)
  int startLevel = 0;                 // designer option: open play at this level (0: level 1)
  std::string record;                 // write each game's replay here when it ends (the next overwrites it)
  std::string services;               // http:// base URL of the game's server; empty: the local store
  bool contentGiven = false;          // --content was given (else, with a server, its documents are used)

  // Parses the command line: -1 to run, else the status to exit with once --help or --version is printed
  // (0) or an error is (2, on standard error).
  int ParseCommandLine(int argc, const char* const* argv);
  bool HasFault(const std::string& name) const;
};

} // namespace pondle::headless
