// The score a game ends with is the one the boards rank: the game-over board, the leaderboard screen's row for
// the game and the device's board after it show one number, and the points the steps left make (which no
// board ranks) are shown apart from it, with why.
#include "services/PlayServiceController.h"
#include "startup/SimDriver.h"
#include "text/Languages.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// pondle-sim on the small documents with a budget of `steps`, opened straight into play, signed in or not.
struct EndSim {
  TempDir dir;
  std::unique_ptr<SimDriver> d;

  explicit EndSim(int steps, bool signIn = true) {
    std::filesystem::copy(SourceDir() + "/tests/fixtures/small", dir.Path() + "/content");
    json config = json::parse(std::ifstream(dir.Path() + "/content/config.json"));
    config["initial_step"] = steps;
    std::ofstream(dir.Path() + "/content/config.json", std::ios::trunc) << config.dump();
    auto o = SimDriver::Options(dir.Path() + "/content", dir.Path() + "/data");
    o.scene = "GamePlay";
    d = std::make_unique<SimDriver>(o);
    if (signIn) PlayServiceController::GetInstance().CheckCredential(nullptr);
    d->Step(2);
    if (d->Visible("TutorialController.close")) d->Press("TutorialController.close");
    d->Press("GameManager.goalCard");
    d->Step(40); // the monsters come
  }
  // A finger along the dots, three frames a dot, lifted at the end.
  void Line(const std::vector<std::pair<int, int>>& dots) {
    json at;
    for (auto [x, y] : dots) {
      for (auto& dot : d->last["board"]["dots"])
        if (dot["gridX"] == x && dot["gridY"] == y) at = dot;
      d->sim->Handle({{"cmd", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"down", true}, {"space", "world"}});
      d->Step(3);
    }
    d->sim->Handle({{"cmd", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"down", false}, {"space", "world"}});
    d->Step(3);
  }
  std::string Text(const std::string& name) const { return d->Ui(name).value("text", std::string()); }
  const json& Game() const { return d->last["game"]; }
};

const std::vector<std::pair<int, int>> kRing = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}};
// Three steps round half a square in a corner no route crosses: it catches nothing, and from any budget above
// 3 such loops end the game with 1 to 3 steps left.
const std::vector<std::pair<int, int>> kEmptyTriangle = {{3, 3}, {4, 3}, {4, 4}, {3, 3}};

} // namespace

TEST(ScoreShownSim, TheBoardsNumberIsTheOneShownAndTheStepsLeftAreShownApart) {
  EndSim p(12);
  p.Line(kRing);
  const int ranked = p.Game()["myScore"];
  ASSERT_GT(ranked, 0) << "the ring caught nothing";
  // (a ring that meets the level's targets leads into the next level first)
  p.d->StepUntil([](const json& s) { return !s["game"]["isEnd"].get<bool>(); });
  for (int i = 0; i < 20 && !p.d->Visible("GameManager.gameOverBoard"); ++i) p.Line(kEmptyTriangle);
  ASSERT_TRUE(p.d->Visible("GameManager.gameOverBoard"));
  // the first catch's tip, still within its time, goes with the game instead of lying over the board's shade
  EXPECT_FALSE(p.d->Visible("GuideController.tip"));
  const int total = p.Game()["myScore"];
  const int credit = total - ranked;
  ASSERT_GT(credit, 0) << "the game should end with steps left (balance_step 10)";
  EXPECT_EQ(p.Game()["rankedScore"], ranked);
  EXPECT_EQ(p.Text("GameManager.gameOverMessage"), "Your Score: " + std::to_string(ranked));
  EXPECT_TRUE(p.d->Visible("GameManager.gameOverCredit"));
  EXPECT_EQ(p.Text("GameManager.gameOverCredit"), "+" + std::to_string(credit) + " for steps left, not ranked");

  // the leaderboard screen: the game's row holds the same number, the steps left said above it
  ASSERT_TRUE(p.d->Press("GameManager.leaderButton"));
  p.d->Step(2);
  ASSERT_TRUE(p.d->Visible("Leaderboard.own"));
  EXPECT_EQ(p.Text("Leaderboard.own.name"), "This game");
  EXPECT_EQ(p.Text("Leaderboard.own.score"), std::to_string(ranked));
  EXPECT_EQ(p.Text("Leaderboard.gap"),
            "This game: " + std::to_string(ranked) + " +" + std::to_string(credit) + " for steps left");
  ASSERT_TRUE(p.d->Press("Leaderboard.board.level"));
  EXPECT_EQ(p.Text("Leaderboard.gap"), "· · ·") << "a level has no steps left to explain";
  ASSERT_TRUE(p.d->Press("Leaderboard.close"));

  // once the game is over and gone, the board ranks what the game-over board showed
  ASSERT_TRUE(p.d->Press("GameManager.quit"));
  ASSERT_TRUE(p.d->WaitScene("Menu"));
  json reports = p.d->last["services"]["leaderboards"]["score_ranking"];
  ASSERT_EQ(reports.size(), 1u) << reports.dump();
  EXPECT_EQ(reports[0]["score"], ranked);
}

// A game that ends on no steps left shows one number, with nothing apart.
TEST(ScoreShownSim, AGameEndedOnNoStepsLeftShowsOneNumber) {
  EndSim p(4);
  p.Line({{3, 3}, {4, 3}, {4, 4}, {3, 4}, {3, 3}}); // 4 steps round nothing
  ASSERT_TRUE(p.Game()["isEnd"].get<bool>());
  EXPECT_EQ(p.Game()["myScore"], 0);
  EXPECT_EQ(p.Text("GameManager.gameOverMessage"), "Your Score: 0");
  EXPECT_FALSE(p.d->Visible("GameManager.gameOverCredit"));
}

// A player who declined to sign in still has a working RANKS on the game-over board: it asks first, the game
// behind it stays as it was whatever the answer, and once agreed the board opens with the game on it.
TEST(ScoreShownSim, RanksOfAPlayerSignedOutAsksAndThenShowsTheGame) {
  EndSim p(4, false);
  p.Line({{3, 3}, {4, 3}, {4, 4}, {3, 4}, {3, 3}});
  ASSERT_TRUE(p.d->Visible("GameManager.gameOverBoard"));
  ASSERT_EQ(p.d->last["services"]["signedIn"], false);
  ASSERT_TRUE(p.d->Press("GameManager.leaderButton"));
  EXPECT_EQ(p.Text("YesNoController.titleLabel"), "Sign in");
  EXPECT_EQ(p.Text("YesNoController.descLabel"), text::English().Get(PlayServiceController::BoardsSignInText));
  EXPECT_EQ(p.Game()["playHeld"], false) << "the question is the services' screen, not a panel of the game";
  ASSERT_TRUE(p.d->Press("YesNoController.no"));
  p.d->Step(5);
  EXPECT_EQ(p.d->last["services"]["signedIn"], false);
  EXPECT_FALSE(p.d->Visible("Leaderboard.own"));
  EXPECT_TRUE(p.d->Visible("GameManager.leaderButton"));

  ASSERT_TRUE(p.d->Press("GameManager.leaderButton"));
  ASSERT_TRUE(p.d->Press("YesNoController.yes"));
  ASSERT_TRUE(p.d->StepUntil([&](const json&) { return p.d->Visible("Leaderboard.own"); }, 60));
  EXPECT_EQ(p.d->last["services"]["signedIn"], true);
  EXPECT_EQ(p.Text("Leaderboard.own.name"), "This game");
  EXPECT_EQ(p.Text("Leaderboard.own.score"), "0");
}
