#include "app/ReplayPlayer.h"
#include "headless/Simulator.h"
#include "replay/ReplayFormat.h"
#include "startup/SimDriver.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// Draws closed squares of dots, as a finger would, until the game has a score (or the squares run out).
void PlayForAScore(SimDriver& d) {
  d.Step(90);
  if (d.Visible("TutorialController.close")) {
    ASSERT_TRUE(d.Press("TutorialController.close"));
  }
  for (int round = 0; round < 12 && d.last["game"]["myScore"] == 0; ++round) {
    int x = 1 + round % 3, y = 1 + (round * 2) % 4;
    d.DrawSquare(x, y);
  }
}

// Takes the menu's play button into the game, answering the question about a game cut short.
void PlayFromMenu(SimDriver& d, const char* continueAnswer) {
  ASSERT_TRUE(d.WaitScene("Menu", 120));
  ASSERT_TRUE(d.Press("MenuController.play"));
  if (continueAnswer) {
    ASSERT_TRUE(d.Visible("YesNoController.yes")) << "no question about the game cut short";
    EXPECT_NE(d.last.dump().find("Continue level"), std::string::npos);
    ASSERT_TRUE(d.Press(continueAnswer));
  }
  ASSERT_TRUE(d.Press("YesNoController.no")); // no sign-in: the game opens in that frame
  ASSERT_EQ(d.last["scene"], "GamePlay");
}

// What a player would see of the game: score, steps, level, the board, the line and every monster.
json Standing(const json& state) {
  json s = state["game"];
  return {{"game", s}, {"board", state["board"]}, {"line", state["line"]}, {"mobs", state["mobs"]}};
}

// The start-up fixtures with a budget of 5 steps, so that the first closed line ends the game.
void CopyFixturesWithFiveSteps(const TempDir& content) {
  content.CopyFixtures(
      [](std::string& config) { config.replace(config.find("\"initial_step\": 50"), 18, "\"initial_step\": 5"); });
}

// From the menu, signed in, to the game-over board of a game of five steps.
void PlaySignedInToGameOver(SimDriver& d) {
  ASSERT_TRUE(d.WaitScene("Menu", 120));
  ASSERT_TRUE(d.Press("MenuController.play"));
  ASSERT_TRUE(d.Press("YesNoController.yes")); // signs in
  ASSERT_TRUE(d.WaitScene("GamePlay", 60));
  PlayForAScore(d);
  ASSERT_TRUE(d.Visible("GameManager.gameOverTitleMsg"));
}

} // namespace

TEST(ContinueGame, AGameCutShortIsRestoredExactlyAndPlaysOnAsOneGame) {
  TempDir dir;
  std::string kept = dir.Path() + "/" + headless::Simulator::OpenGameFile;
  json atCut;
  std::int64_t cutTicks = 0;
  {
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content", dir.Path());
    options.seed = 7;
    options.startLevel = 3;
    SimDriver d(options);
    PlayFromMenu(d, nullptr);
    PlayForAScore(d);
    ASSERT_GT(d.last["game"]["myScore"].get<int>(), 0) << "no catch: pick other squares";
    atCut = Standing(d.last);
    cutTicks = d.sim->GetApp().Recorder().Tick();
  } // the run is cut short here
  ASSERT_TRUE(std::filesystem::exists(kept));

  headless::SimOptions options = SimDriver::Options(SourceDir() + "/content", dir.Path());
  options.seed = 99;      // another launch draws other numbers: the game's own seed comes from what was kept
  options.startLevel = 3; // a game kept from another start level is not one this launch could have played
  SimDriver d(options);
  PlayFromMenu(d, "YesNoController.yes");
  json restored = Standing(d.last);
  EXPECT_EQ(restored["game"]["level"], atCut["game"]["level"]);
  EXPECT_EQ(restored["game"]["myScore"], atCut["game"]["myScore"]);
  EXPECT_EQ(restored["game"]["myStep"], atCut["game"]["myStep"]);
  EXPECT_EQ(restored["mobs"], atCut["mobs"]);
  EXPECT_EQ(restored, atCut);
  EXPECT_FALSE(d.Logged("Continue", true));
  EXPECT_EQ(d.sim->GetApp().Recorder().Tick(), cutTicks);

  // Play goes on in the same recording: the game's replay holds the ticks before the cut and after.
  d.Step(120);
  const replay::Replay& game = d.sim->GetApp().Recorder().Current();
  EXPECT_EQ(game.startLevel, 3);
  EXPECT_GT(game.result.ticks, cutTicks + 100);
  ReplayOutcome outcome = PlayReplay(game);
  EXPECT_TRUE(outcome.Verified()) << outcome.error << outcome.difference;
}

TEST(ContinueGame, DecliningStartsANewGameAndDropsTheKeptOne) {
  TempDir dir;
  std::string kept = dir.Path() + "/" + headless::Simulator::OpenGameFile;
  {
    SimDriver d(SimDriver::Options(SourceDir() + "/content", dir.Path()));
    PlayFromMenu(d, nullptr);
    d.Step(200);
  }
  ASSERT_TRUE(std::filesystem::exists(kept));
  SimDriver d(SimDriver::Options(SourceDir() + "/content", dir.Path()));
  PlayFromMenu(d, "YesNoController.no");
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_LT(d.sim->GetApp().Recorder().Tick(), 10);
  EXPECT_EQ(d.last["game"]["myScore"], 0);
}

// What was kept must be a game still open that reads; anything else is dropped with a line, and Play
// starts a new game without a question.
TEST(ContinueGame, AKeptFileThatIsNoOpenGameIsNotOffered) {
  for (std::string text : {std::string("{\"format\":\"pondle-replay\""), std::string("not json")}) {
    TempDir dir;
    std::string kept = dir.Path() + "/" + headless::Simulator::OpenGameFile;
    std::ofstream(kept) << text;
    SimDriver d(SimDriver::Options(SourceDir() + "/content", dir.Path()));
    PlayFromMenu(d, nullptr);
    EXPECT_FALSE(std::filesystem::exists(kept));
  }
}

// A kept game must start as a game here does: at the first level, with the first budget alone or with one
// of the configured gifts. One edited to start anywhere else is dropped with a line and never offered.
TEST(ContinueGame, AKeptGameThatNoGameHereStartsFromIsDropped) {
  struct Case {
    const char* what;
    int budget;
    int startLevel;
    bool offered;
  };
  for (Case c : {Case{"a gift of 25", 60 + 25, 1, true}, Case{"a million steps", 1'000'000, 1, false},
                 Case{"two gifts", 60 + 40, 1, false}, Case{"level 29", 60, 29, false}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string kept = dir.Path() + "/" + headless::Simulator::OpenGameFile;
    {
      SimDriver d(SimDriver::Options(SourceDir() + "/content", dir.Path()));
      PlayFromMenu(d, nullptr);
      d.Step(200);
    }
    json game = json::parse(std::ifstream(kept));
    ASSERT_EQ(game["budget"], 60);
    game["budget"] = c.budget;
    game["startLevel"] = c.startLevel;
    game["result"]["level"] = c.startLevel;
    std::ofstream(kept, std::ios::trunc) << game.dump();

    SimDriver d(SimDriver::Options(SourceDir() + "/content", dir.Path()));
    PlayFromMenu(d, c.offered ? "YesNoController.no" : nullptr);
    EXPECT_EQ(d.Logged("no game here starts from", true), !c.offered);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(d.last["game"]["myStep"], 60);
  }
}

// The leaderboard screen opened from the game-over board is up after a continue exactly when it was up
// at the cut: its close is part of the game's record.
TEST(ContinueGame, TheLeaderboardIsUpAfterAContinueOnlyIfItWasAtTheCut) {
  for (bool closedBeforeTheCut : {true, false}) {
    SCOPED_TRACE(closedBeforeTheCut);
    TempDir dir;
    TempDir content;
    CopyFixturesWithFiveSteps(content);
    auto launch = [&] {
      headless::SimOptions options = SimDriver::Options(content.Path(), dir.Path());
      options.seed = 3;
      return std::make_unique<SimDriver>(options);
    };
    {
      auto d = launch();
      PlaySignedInToGameOver(*d);
      ASSERT_TRUE(d->Visible("GameManager.leaderButton"));
      ASSERT_TRUE(d->Press("GameManager.leaderButton"));
      ASSERT_TRUE(d->StepUntil([](const json& s) { return s["ui"].contains("Leaderboard.close"); }, 30));
      if (closedBeforeTheCut) {
        ASSERT_TRUE(d->Press("Leaderboard.close"));
      }
      d->Step(30);
    }
    auto d = launch();
    ASSERT_TRUE(d->WaitScene("Menu", 120));
    ASSERT_TRUE(d->Press("MenuController.play"));
    ASSERT_TRUE(d->Press("YesNoController.yes")); // continue
    ASSERT_TRUE(d->WaitScene("GamePlay", 60));
    d->Step(30);
    EXPECT_FALSE(d->Logged("Continue", true));
    EXPECT_TRUE(d->Visible("GameManager.gameOverTitleMsg"));
    EXPECT_EQ(d->Visible("Leaderboard.close"), !closedBeforeTheCut);
  }
}

// From the game-over board the leaderboard shows the game just played at once, as the player's own row
// marked as not ranked (its run goes out when the scene closes, since the player may still revive);
// once the game is left the row is gone and the board is the services' own.
TEST(GameOverBoard, TheGameJustPlayedIsOnTheLeaderboardAsNotRanked) {
  TempDir dir;
  TempDir content;
  CopyFixturesWithFiveSteps(content);
  headless::SimOptions options = SimDriver::Options(content.Path(), dir.Path());
  options.seed = 5; // its first square catches
  SimDriver d(options);
  PlaySignedInToGameOver(d);
  int finalScore = d.last["game"]["myScore"].get<int>();
  std::string level = std::to_string(d.last["game"]["level"].get<int>());
  ASSERT_TRUE(d.Press("GameManager.leaderButton"));
  ASSERT_TRUE(d.StepUntil([](const json& s) { return s["ui"].contains("Leaderboard.close"); }, 30));
  EXPECT_TRUE(d.Visible("Leaderboard.own"));
  EXPECT_EQ(d.Ui("Leaderboard.own.rank")["text"], "-");
  EXPECT_EQ(d.Ui("Leaderboard.own.name")["text"], "This game");
  // the score the boards take: the last capture's total, without the points of the steps left at the end
  std::string score = d.Ui("Leaderboard.own.score")["text"];
  EXPECT_GT(std::stoi(score), 0);
  EXPECT_LT(std::stoi(score), finalScore) << "the steps left at the end made points that no capture reported";
  EXPECT_EQ(d.Ui("Leaderboard.own.when")["text"], "not ranked");
  ASSERT_TRUE(d.Press("Leaderboard.board.level"));
  EXPECT_EQ(d.Ui("Leaderboard.own.score")["text"], level);
  ASSERT_TRUE(d.Press("Leaderboard.close"));

  ASSERT_TRUE(d.Press("GameManager.quit")); // the board's way to the menu
  ASSERT_TRUE(d.WaitScene("Menu", 120));
  ASSERT_TRUE(d.Press("MenuController.leaderboard"));
  ASSERT_TRUE(d.StepUntil([](const json& s) { return s["ui"].contains("Leaderboard.close"); }, 30));
  EXPECT_NE(d.Ui("Leaderboard.own.when")["text"], "not ranked");
  // this device's board holds the game once, with the score its row showed
  EXPECT_EQ(d.Ui("Leaderboard.rows[0].score")["text"], score);
  EXPECT_FALSE(d.Visible("Leaderboard.rows[1]"));
}
