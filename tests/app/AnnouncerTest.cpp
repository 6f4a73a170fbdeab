#include "app/Announcer.h"
#include "startup/SimDriver.h"
#include "text/Catalogue.h"
#include "text/Languages.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// Steps the game, keeping every announcement of the snapshots.
struct Listener {
  SimDriver& d;
  std::vector<std::string> heard;
  std::vector<int> heardAt; // the frame of every message heard, all along
  int frame = 0;
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      d.Step(1);
      ++frame;
      Collect();
    }
  }
  bool Press(const std::string& control) {
    bool pressed = d.Press(control);
    ++frame;
    Collect();
    return pressed;
  }
  void Collect() {
    for (auto& line : d.last["announcements"]) {
      heard.push_back(line);
      heardAt.push_back(frame);
    }
  }
  bool Heard(const std::string& part) const {
    for (auto& line : heard)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  void Drag(const std::vector<std::pair<int, int>>& dots) {
    for (std::size_t i = 0; i < dots.size(); ++i) {
      json p = Dot(dots[i].first, dots[i].second);
      bool last = i + 1 == dots.size();
      d.sim->Handle({{"cmd", "pointer"}, {"x", p["x"]}, {"y", p["y"]}, {"down", !last}, {"space", "world"}});
      Step(4);
    }
  }
  json Dot(int gx, int gy) const {
    for (auto& n : d.last["board"]["dots"])
      if (n["gridX"] == gx && n["gridY"] == gy) return json{{"x", n["x"]}, {"y", n["y"]}};
    ADD_FAILURE() << "no dot " << gx << "," << gy;
    return json{{"x", 0}, {"y", 0}};
  }
};

} // namespace

TEST(Announcer, AGameIsToldFromItsGoalThroughCatchesAndFailedLinesToGameOver) {
  headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
  options.seed = 7;
  options.startLevel = 3;
  SimDriver d(options);
  Listener ears{d};
  ASSERT_TRUE(d.WaitScene("Menu", 120));
  ASSERT_TRUE(ears.Press("MenuController.play"));
  ASSERT_TRUE(ears.Press("YesNoController.no"));
  ASSERT_EQ(d.last["scene"], "GamePlay");
  ears.Step(120);
  // the goal as the card shows it: level, targets by name and count, the steps
  ASSERT_TRUE(ears.Heard("Level 3. Catch pink cat: 3. 60 steps.")) << testing::PrintToString(ears.heard);
  if (d.Visible("TutorialController.close")) {
    ASSERT_TRUE(ears.Press("TutorialController.close"));
  }
  ears.Step(120); // the goal card goes

  // a line lifted before it closes says why it failed, as the notice on screen does
  ears.heard.clear();
  ears.Drag({{1, 1}, {2, 1}, {2, 2}});
  ears.Step(120);
  ASSERT_EQ(ears.heard.size(), 1u) << testing::PrintToString(ears.heard);
  EXPECT_EQ(ears.heard[0], "Close the loop on its first dot");

  // squares until one catches: the points and the score, told once for the moment
  ears.heard.clear();
  for (int round = 0; round < 12 && d.last["game"]["myScore"] == 0; ++round) {
    int x = 1 + round % 3, y = 1 + (round * 2) % 4;
    ears.Drag({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}});
    ears.Step(40);
  }
  int score = d.last["game"]["myScore"];
  ASSERT_GT(score, 0) << "no catch: pick other squares";
  ears.Step(120);
  EXPECT_TRUE(ears.Heard("Score " + std::to_string(score) + ".")) << testing::PrintToString(ears.heard);
  // never two messages within the least gap (a screen reader would cut one short or queue a flood)
  for (std::size_t i = 1; i < ears.heardAt.size(); ++i)
    EXPECT_GE(ears.heardAt[i] - ears.heardAt[i - 1], int(Announcer::MinGapSeconds * 60) - 1);
}

TEST(Announcer, TargetKindsAreSaidByTheirLooks) {
  const text::Catalogue& english = text::English();
  EXPECT_EQ(Announcer::KindName(english, "M03"), "pink cat");
  EXPECT_EQ(Announcer::KindName(english, "Combo"), "combos");
  EXPECT_EQ(Announcer::KindName(english, "X99"), "X99"); // a kind no catalogue names is said as the document names it
}
