#include "startup/SimDriver.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// pondle-sim opened straight into play, on the small documents unless told (the first game's start panel
// shows: nothing is stored yet).
struct PlaySim {
  static pondle::headless::SimOptions Small() {
    auto o = SimDriver::Options(SourceDir() + "/tests/fixtures/small");
    o.scene = "GamePlay";
    return o;
  }
  explicit PlaySim(pondle::headless::SimOptions options = Small()) : d(std::move(options)) {}
  SimDriver d;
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
  // The dot's world position, for the pointer.
  json Dot(int gx, int gy) const {
    for (auto& dot : d.last["board"]["dots"])
      if (dot["gridX"] == gx && dot["gridY"] == gy) return dot;
    ADD_FAILURE() << "no dot " << gx << "," << gy;
    return json{{"x", 0}, {"y", 0}};
  }
  void Finger(int gx, int gy, bool down) {
    json at = Dot(gx, gy);
    d.sim->Handle({{"cmd", "pointer"}, {"x", at["x"]}, {"y", at["y"]}, {"down", down}, {"space", "world"}});
    Step(3);
  }
  // Opens the game-play scene again on the same device: the next game.
  void NextGame() {
    d.sim->GetApp().GetEngine().OpenScene("GamePlay");
    Step(2);
  }
  std::string Tip() const {
    return d.last["guide"]["tip"].is_string() ? d.last["guide"]["tip"].get<std::string>() : "";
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

// The first game opens with a hand drawing a loop round a monster on the board while play waits; then the
// player draws their own, with a line for each rule as it first matters. The next game shows the rules' text
// once, and the one after opens straight into play.
TEST(PlayFeedbackSim, TheFirstGameTeachesByPlayingAndTheTextComesOnce) {
  PlaySim p;
  p.Step(2);
  ASSERT_EQ(p.d.last["guide"]["step"], "demo");
  EXPECT_EQ(p.d.Ui("TutorialController.close")["text"], "Try it");
  EXPECT_TRUE(p.d.Visible("TutorialController.startText"));
  EXPECT_FALSE(p.d.Visible("TutorialController.tick"));
  EXPECT_FALSE(p.d.Visible("GuideController.tip"));
  EXPECT_FALSE(p.d.Visible("GoalCard.title")) << "the goal card is drawn over the board the hand draws on";
  // The loop is a closed ring of dots round a monster that stands still for it.
  json demo = p.d.last["guide"]["demo"];
  ASSERT_EQ(demo["dots"].size(), 9u);
  EXPECT_EQ(demo["dots"].front(), demo["dots"].back());
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (auto& g : demo["dots"]) {
    json dot = p.Dot(g[0], g[1]);
    x0 = std::min(x0, dot["x"].get<float>()), x1 = std::max(x1, dot["x"].get<float>());
    y0 = std::min(y0, dot["y"].get<float>()), y1 = std::max(y1, dot["y"].get<float>());
  }
  auto inside = [&](const json& m) {
    return m["x"].get<float>() > x0 && m["x"].get<float>() < x1 && m["y"].get<float>() > y0 && m["y"].get<float>() < y1;
  };
  const json mobs = p.d.last["mobs"];
  EXPECT_TRUE(std::any_of(mobs.begin(), mobs.end(), inside)) << demo.dump() << mobs.dump();
  int drawn = demo["drawn"];
  p.Step(90);
  EXPECT_GT(p.d.last["guide"]["demo"]["drawn"].get<int>(), drawn) << "the hand did not move";
  EXPECT_EQ(p.d.last["mobs"], mobs) << "the monsters walked on behind the start panel";
  EXPECT_EQ(p.d.last["game"]["playHeld"], true);

  ASSERT_TRUE(p.Press("TutorialController.close"));
  EXPECT_EQ(p.d.last["guide"]["demo"], nullptr);
  EXPECT_TRUE(p.d.Visible("GoalCard.title"));
  ASSERT_TRUE(p.Press("GameManager.goalCard"));
  EXPECT_EQ(p.d.last["guide"]["step"], "yourTurn");
  EXPECT_EQ(p.d.Ui("GuideController.tip")["text"], "Your turn: draw a loop around a monster");
  p.Step(40);
  // The first segment says what it costs while the finger is still down; lifting it says how to close.
  p.Finger(0, 0, true);
  p.Finger(1, 0, true);
  EXPECT_EQ(p.Tip(), "segment");
  EXPECT_EQ(p.d.Ui("GuideController.tip")["text"], "Each segment of the line costs 1 step");
  p.Finger(1, 0, false);
  EXPECT_EQ(p.d.Ui("LineNotice.message")["text"], "Close the loop on its first dot");
  for (int i = 0; i < 4 && p.d.last["game"]["myScore"] == 0; ++i) {
    p.Line(kRing);
    p.Step(60);
  }
  ASSERT_GT(p.d.last["game"]["myScore"].get<int>(), 0) << "no loop caught a monster";
  EXPECT_EQ(p.d.last["guide"]["step"], "done");
  EXPECT_TRUE(p.d.StepUntil([](const json& s) { return s["guide"]["tip"] == "caught"; }, 400));
  EXPECT_EQ(p.d.Ui("GuideController.tip")["text"], "Caught! Every catch gives steps back");
  pondle::platform::Prefs& prefs = *p.d.sim->GetPlatform().prefs;
  EXPECT_NE(prefs.GetInt("Guide") & (1 << 30), 0) << "the guided start would come again";
  EXPECT_FALSE(prefs.HasKey("Tips"));

  p.NextGame();
  EXPECT_EQ(p.d.last["guide"]["step"], "off");
  ASSERT_TRUE(p.d.Visible("TutorialController.tick")) << "no text at the second game";
  EXPECT_EQ(p.d.Ui("TutorialController.tick")["isOn"], false);
  EXPECT_EQ(prefs.GetInt("Tips", -1), 0);
  ASSERT_TRUE(p.Press("TutorialController.close"));
  p.NextGame();
  EXPECT_FALSE(p.d.Visible("TutorialController.close"));
  EXPECT_TRUE(p.d.Visible("GameManager.goalCard"));
}

// A level that brings something new says so on its goal card, and again in the tip line once the card has gone;
// the next game on the same device does not repeat it.
TEST(PlayFeedbackSim, EachLevelSaysWhatItBringsThatIsNew) {
  struct Case {
    int level;
    std::vector<std::string> tips;  // in the order they follow the card
    std::vector<std::string> words; // what the card's note names
  };
  const Case cases[] = {
      {1, {}, {}},
      {5, {"combo"}, {"Combo", "3 or more"}},
      {6, {"saw"}, {"saws"}},
      {7, {"block"}, {"blocks"}},
      {9, {"shock", "combo"}, {"electrified", "Combo"}},
      {10, {"thorn"}, {"thorn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    auto options = SimDriver::Options(SourceDir() + "/content");
    options.scene = "GamePlay";
    options.startLevel = c.level;
    PlaySim p(options);
    p.Step(2);
    ASSERT_TRUE(p.Press("TutorialController.close"));
    json note = p.d.Ui("GoalCard.note");
    EXPECT_EQ(note["visible"], !c.tips.empty());
    for (auto& word : c.words) EXPECT_NE(note["text"].get<std::string>().find(word), std::string::npos) << note;
    ASSERT_TRUE(p.Press("GameManager.goalCard"));
    for (auto& tip : c.tips)
      EXPECT_TRUE(p.d.StepUntil([&](const json& s) { return s["guide"]["tip"] == tip; }, 400)) << tip;
    p.Step(300);
    p.NextGame();
    ASSERT_TRUE(p.Press("TutorialController.close"));
    EXPECT_FALSE(p.d.Visible("GoalCard.note"));
  }
}
