#include "PondleVersion.h"
#include "app/ReplayPlayer.h"
#include "replay/ReplayFormat.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace pondle;

// The kept games (the fixtures and the replays of the fuzz corpus) are of this version and play to the
// checkpoints and the result they recorded: a version label means one game logic. A change to the game logic
// that breaks this changes the label in VERSION and records the kept games again (scripts/record-replays.sh).
TEST(RecordedGamesTest, EveryKeptGameIsOfThisVersionAndVerifies) {
  int games = 0;
  for (const char* folder : {"tests/fixtures/replays", "fuzz/corpus/replay"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PONDLE_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".json" || entry.path().filename() == "bare.json") continue; // bare: no replay
      SCOPED_TRACE(entry.path().string());
      ++games;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      replay::ReadResult read = replay::ReadReplay(text.str());
      ASSERT_TRUE(read.replay) << read.error;
      EXPECT_EQ(read.replay->game, PONDLE_VERSION) << "recorded by another version: run scripts/record-replays.sh";
      ReplayOutcome outcome = PlayReplay(*read.replay);
      EXPECT_TRUE(outcome.Verified()) << "no longer verifies (" << outcome.error << outcome.difference
                                      << "): the game logic changed; change the version label in VERSION and run "
                                         "scripts/record-replays.sh";
    }
  }
  EXPECT_GE(games, 5);
}
