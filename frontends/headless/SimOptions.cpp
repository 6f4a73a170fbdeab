/*
 * Turns the command line into the fields the simulator reads when it is built. Most options write
 * straight into their member, so a default is simply the member's initial value; the seeds, the
 * start level and the clock go through wider locals and are copied once parsing has succeeded.
 * Settings that depend on several options are worked out last, such as a content URL taken from
 * the server's when none was given.
 */
#include "headless/SimOptions.h"
#include "cli/CommandLine.h"
#include <algorithm>

namespace pondle::headless {

int SimOptions::ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"The game on the headless platform, driven by JSON lines on standard input; one JSON reply a line on "
               "standard output (the protocol is in docs/pondle-sim.md)."};
  cli::UseToolConventions(app, "pondle-sim");
  // The default text is for the help only, so contentGiven stays false unless the option is really
  // passed, even with the default's own value.
  app.add_option("--content", content, "directory or http:// base URL of the five documents")
      ->default_str(content)
      ->each([this](const std::string&) { contentGiven = true; });
  // Parsed as 64-bit so that the casts below wrap a seed instead of the parser refusing it:
  // 4294967297 becomes 1 and -1 becomes 4294967295.
  std::int64_t seedValue = seed, startLevelValue = startLevel;
  app.add_option("--seed", seedValue, "seed of the game's random source (taken modulo 2^32)")
      ->default_str(std::to_string(seed));
  app.add_option("--fps", fps, "frames a second of a step (ticks stay 60 a second)")
      ->check(CLI::Range(1, 1000))
      ->default_str(std::to_string(fps));
  app.add_option("--data", dataDir, "folder of the prefs and the local game-services store (default: in memory)");
  std::int64_t nowValue = 0;
  CLI::Option* nowOption = app.add_option("--now", nowValue, "wall clock at start, in local ticks");
  app.add_option("--scene", scene, "open this scene straight after loading the documents");
  // Names are not checked here, so an unknown one is accepted.
  app.add_option("--fault", faults, "platform fault to inject; repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--language", languages,
                 "the device's preferred languages, first first (de, pt-BR, ja-JP,en); a language chosen in the "
                 "settings and kept in --data wins")
      ->delimiter(',');
  app.add_flag("--reduce-motion", reduceMotion,
               "the device asks for less motion, as a browser's prefers-reduced-motion does; the player's choice "
               "in the settings, kept in --data, wins");
  app.add_option("--start-level", startLevelValue, "open play at this level (designers)");
  app.add_option("--record", record, "write each game's replay to FILE when its game-play scene closes");
  std::int64_t gameSeedValue = 0;
  CLI::Option* gameSeedOption = app.add_option("--game-seed", gameSeedValue,
                                               "the first game's seed, as a ticket from the game's server gives it");
  // A ticket alone would be dropped, since the simulator hands it over only together with a game
  // seed.
  app.add_option("--ticket", ticket, "the first game's ticket from the game's server, kept in its replay")
      ->needs(gameSeedOption);
  app.add_option("--services", services, "http:// base URL of the game's server (default: the local store)")
      ->check([](const std::string& url) {
        return url.rfind("http://", 0) == 0 ? std::string() : "not an http:// base URL: " + url;
      });
  // Runs once the options are parsed, so the order of --record and --fps does not matter.
  app.callback([&] {
    if (!record.empty() && fps != 60)
      throw CLI::ValidationError("--record plays at 60 frames per second only (one tick a frame); leave out --fps");
  });
  int status = cli::ParseToolCommandLine(app, argc, argv);
  if (status >= 0) return status;
  seed = std::uint32_t(seedValue);
  startLevel = int(startLevelValue);
  // Counting the option, not testing its value, keeps an explicit 0 apart from no option at all.
  if (nowOption->count()) now = nowValue;
  if (gameSeedOption->count()) gameSeed = std::uint32_t(gameSeedValue);
  while (services.size() > 7 && services.back() == '/') services.pop_back();
  // The server is also the game's remote configuration: its documents are the ones it ranks games by.
  if (!services.empty() && !contentGiven) content = services + "/v1/config";
  return -1;
}

// Knows only the faults given at launch; the fault command does not change this list.
bool SimOptions::HasFault(const std::string& name) const {
  return std::find(faults.begin(), faults.end(), name) != faults.end();
}

} // namespace pondle::headless
