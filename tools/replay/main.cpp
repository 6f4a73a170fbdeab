// pondle-replay: plays a recorded game with the game's own code and says whether it agrees; or records it
// again: the same inputs played by this version, written with this version's label, checkpoints and result.
#include "PondleVersion.h"
#include "app/ReplayPlayer.h"
#include "cli/CommandLine.h"
#include "replay/ReplayFormat.h"
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

// Data passes through in one direction: bytes of FILE, parsed replay, played outcome, one JSON
// line on stdout, then either a new recording or the verdict. Each stage returns early on failure,
// so stdout gets the line only for a replay that was both parsed and played; messages go to
// stderr.
int main(int argc, char** argv) {
  std::string file;
  std::string again;
  bool verify = false;
  CLI::App app{"Plays a recorded game with the game's own code and prints one JSON line: what it computed and "
               "whether the recording agrees; or records it again. Exit status 2 for a file that is not a readable "
               "replay."};
  pondle::cli::UseToolConventions(app, "pondle-replay");
  app.add_option("FILE", file, "the replay (one line of JSON)")->required();
  CLI::Option* verifyFlag =
      app.add_flag("--verify", verify, "exit 1 when a checkpoint or the result differs, naming the first tick");
  app.add_option("--record-again", again,
                 "write to OUT the same inputs played by this version, with its label, checkpoints and result")
      ->excludes(verifyFlag);
  // A negative status means carry on; zero or more is the exit status to end with at once.
  if (int status = pondle::cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;

  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "pondle-replay: %s: cannot be read\n", file.c_str());
      return 2;
    }
    // Read one byte past the limit at most: a larger file is refused without reading it whole.
    text.resize(pondle::replay::MaxReplayBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    // A shorter file ends the read early and sets the stream's fail state, which is expected here;
    // gcount still holds the true length, so a 500-byte file leaves 500 bytes of text.
    text.resize(std::size_t(in.gcount()));
  }
  pondle::replay::ReadResult read = pondle::replay::ReadReplay(text);
  if (!read.replay) {
    std::fprintf(stderr, "pondle-replay: %s: not a readable replay: %s\n", file.c_str(), read.error.c_str());
    return 2;
  }
  pondle::ReplayOutcome outcome = pondle::PlayReplay(*read.replay);
  // An error means the game could not be played, which is distinct from a disagreement: it gives 2
  // even without --verify.
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "pondle-replay: %s: not a playable replay: %s\n", file.c_str(), outcome.error.c_str());
    return 2;
  }
  // nlohmann::json sorts object keys, so the printed order is alphabetical, not the order below.
  // With no difference, firstDifference is null.
  nlohmann::json line = {
      {"score", outcome.result.score},
      {"level", outcome.result.level},
      {"steps", outcome.result.steps},
      {"ticks", outcome.result.ticks},
      {"end", outcome.result.end},
      {"checkpoints", read.replay->checkpoints.size()},
      {"checkpointsAgreeing", outcome.checkpointsAgreeing},
      {"resultAgrees", outcome.resultAgrees},
      {"firstDifference", outcome.firstDifference ? nlohmann::json(*outcome.firstDifference) : nlohmann::json()},
      {"verified", outcome.Verified()},
      {"documents", pondle::replay::DocumentsHash(read.replay->documents)}};
  std::printf("%s\n", line.dump().c_str());
  if (!again.empty()) {
    // Starting from a copy carries over the inputs and every other field not replaced below.
    pondle::replay::Replay recorded = *read.replay;
    recorded.game = PONDLE_VERSION;
    recorded.checkpoints = outcome.checkpoints;
    recorded.result = outcome.result;
    // The input stream closed with its block above, so OUT may name the same file as FILE.
    std::ofstream out(again, std::ios::binary | std::ios::trunc);
    out << pondle::replay::WriteReplay(recorded);
    // Flushing first brings out errors still hidden by buffering; a failed open is caught here
    // too.
    if (!out.flush()) {
      std::fprintf(stderr, "pondle-replay: %s: cannot be written\n", again.c_str());
      return 2;
    }
    return 0;
  }
  // Without --verify a disagreement shows only in the JSON, and the status stays 0.
  if (verify && !outcome.Verified()) {
    std::fprintf(stderr, "pondle-replay: %s: differs at tick %lld: %s\n", file.c_str(),
                 static_cast<long long>(*outcome.firstDifference), outcome.difference.c_str());
    return 1;
  }
  return 0;
}
