#include "startup/SimDriver.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// pondle-sim on the small documents, opened straight into play (the tutorial shows: no "Tips" yet).
struct PlaySim {
  SimDriver d{[] {
    auto o = SimDriver::Options(SourceDir() + "/tests/fixtures/small");
    o.scene = "GamePlay";
    return o;
  }()};
  std::vector<std::string> heard;
  std::vector<int> buzzes;

  void Step(int frames) {
    d.Step(frames);
    Collect();
  }
  bool Press(const std::string& control) {
    bool ok = d.Press(control);
    Collect();
    return ok;
  }
  void Collect() {
    for (auto& s : d.last["sounds"]) heard.push_back(s);
    for (auto& v : d.last["vibrations"]) buzzes.push_back(v);
  }
  bool Heard(const std::string& sound) const { return std::find(heard.begin(), heard.end(), sound) != heard.end(); }
  // A finger along the dots, three frames a dot, lifted at the end.
  void Line(const std::vector<std::pair<int, int>>& dots) {
    json at;
    for (std::size_t i = 0; i < dots.size(); ++i) {
      for (auto& dot : d.last["board"]["dots"])
        if (dot["gridX"] == dots[i].first && dot["gridY"] == dots[i].second) at = dot;
      d.sim->Handle({{"cmd", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"down", true}, {"space", "world"}});
      Step(3);
    }
    d.sim->Handle({{"cmd", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"down", false}, {"space", "world"}});
    Step(3);
  }
  void StartPlay() {
    Step(2);
    ASSERT_TRUE(d.Visible("GameManager.goalCard"));
    if (d.Visible("TutorialController.close")) {
      ASSERT_TRUE(Press("TutorialController.close"));
    }
    ASSERT_TRUE(Press("GameManager.goalCard"));
    ASSERT_EQ(d.last["game"]["playHeld"], false);
    Step(40); // the monsters come and stand for half a second
  }
};

const std::vector<std::pair<int, int>> kRing = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}};

} // namespace

// The goal card waits behind the tutorial, then counts its 90 frames; the snapshot shows both.
TEST(PlayFeedbackSim, GoalCardWaitsForTheTutorialThenForItsTime) {
  PlaySim p;
  p.Step(2);
  EXPECT_TRUE(p.d.Visible("TutorialController.close"));
  EXPECT_TRUE(p.d.Visible("GameManager.goalCard"));
  EXPECT_EQ(p.d.Ui("GoalCard.title")["text"], "Level 1");
  EXPECT_EQ(p.d.Ui("GoalCard.targets[0].count")["text"], "x 2");
  EXPECT_FALSE(p.d.Visible("GoalCard.targets[1]"));
  EXPECT_EQ(p.d.last["game"]["playHeld"], true);
  p.Step(200);
  EXPECT_TRUE(p.d.Visible("GameManager.goalCard"));
  ASSERT_TRUE(p.Press("TutorialController.close")); // that frame is the card's first
  p.Step(88);
  EXPECT_TRUE(p.d.Visible("GameManager.goalCard"));
  EXPECT_EQ(p.d.last["game"]["playHeld"], true);
  p.Step(1);
  EXPECT_FALSE(p.d.Visible("GameManager.goalCard"));
  EXPECT_EQ(p.d.last["game"]["playHeld"], false);
}

// A catch buzzes the device only while the effects are on.
TEST(PlayFeedbackSim, ACatchVibratesFollowingTheSoundSwitch) {
  for (bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on" : "sound off");
    PlaySim p;
    p.StartPlay();
    if (!soundOn) {
      ASSERT_TRUE(p.Press("GameManager.settings"));
      ASSERT_TRUE(p.Press("SettingController.sound"));
      ASSERT_TRUE(p.Press("SettingController.done"));
      EXPECT_EQ(p.d.last["music"]["soundOn"], false);
    }
    p.buzzes.clear();
    p.Line(kRing);
    EXPECT_GT(p.d.last["game"]["myScore"].get<int>(), 0);
    EXPECT_EQ(p.Heard("CAUGHT"), soundOn);
    EXPECT_EQ(p.buzzes, soundOn ? std::vector<int>{40} : std::vector<int>{});
  }
}

// Every way a line ends without scoring has its own sound and its own words on the screen.
TEST(PlayFeedbackSim, DroppedLinesSayWhy) {
  struct Case {
    const char* sound;
    const char* text;
    std::vector<std::pair<int, int>> dots;
  };
  const Case cases[] = {
      {"LINE_DROPPED",
       "Line too long",
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 2}}},
      {"EMPTY_LOOP", "Nothing caught", {{3, 3}, {4, 3}, {4, 4}, {3, 4}, {3, 3}}},
      {"LINE_DROPPED", "Close the loop on its first dot", {{3, 3}, {4, 3}, {4, 4}}},
      {nullptr, "", {{3, 3}}}, // a tap on a dot draws nothing and says nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PlaySim p;
    p.StartPlay();
    p.heard.clear();
    p.Line(c.dots);
    EXPECT_EQ(p.d.Ui("LineNotice.message")["text"], c.text);
    if (!c.sound) {
      EXPECT_FALSE(p.Heard("LINE_DROPPED"));
      continue;
    }
    EXPECT_TRUE(p.Heard(c.sound));
    EXPECT_TRUE(p.d.Visible("GameManager.lineNotice"));
  }
}
