#include "app/ReplayPlayer.h"
#include "replay/ReplayFormat.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace pondle;

// Games recorded by an earlier build of this version still play to the same checkpoints and result: a replay
// keeps its meaning for as long as its version label stays. A change to the game logic that breaks this
// changes the version label and records these games again.
TEST(RecordedGamesTest, EveryKeptGameVerifies) {
  const std::filesystem::path dir = std::filesystem::path(PONDLE_SOURCE_DIR) / "tests/fixtures/replays";
  int games = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    ++games;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    replay::ReadResult read = replay::ReadReplay(text.str());
    ASSERT_TRUE(read.replay) << entry.path() << ": " << read.error;
    ReplayOutcome outcome = PlayReplay(*read.replay);
    EXPECT_TRUE(outcome.Verified()) << entry.path() << " no longer verifies (" << outcome.error << outcome.difference
                                    << "): the game logic changed; change the version label and record the kept "
                                       "games again";
  }
  EXPECT_GT(games, 0) << "no recorded games in " << dir;
}
