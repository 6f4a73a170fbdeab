// The layout on real phone and tablet shapes: the top bar keeps to the top edge, the board fills the band
// between the HUD rows without leaving the screen, and no text of any scene or panel is drawn smaller
// than a phone's reader needs.
#include "app/App.h"
#include "app/MenuController.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "online/Leaderboards.h"
#include "startup/SimDriver.h"
#include "ui/GameTopBar.h"
#include "ui/LeaderboardPanel.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

struct Shape {
  const char* name;
  float width, height;
};

// 9:16, a tall phone, the narrowest phone, a tablet, the reference (pixels of the game area)
const Shape kShapes[] = {{"9:16", 360, 640},
                         {"tall 390x844", 390, 844},
                         {"narrow 360x800", 360, 800},
                         {"tablet 768x1024", 768, 1024},
                         {"reference", 720, 1280}};

engine::Rect ScreenRectOf(engine::Engine& engine, const std::string& name) {
  for (engine::GameObject* o : engine.Objects())
    if (o->name == name)
      if (auto* rt = o->GetComponent<engine::RectTransform>()) return rt->ScreenRect();
  ADD_FAILURE() << "no element " << name;
  return {0, 0, 0, 0};
}

// Every text of the scene as it stands, shown or not, in pixels at the engine's UI scale.
void ExpectReadableTexts(engine::Engine& engine, const std::string& where, std::set<std::string>& seen) {
  for (engine::GameObject* o : engine.Objects())
    if (auto* text = o->GetComponent<engine::Text>()) {
      seen.insert(o->name);
      EXPECT_GE(text->fontSize * engine.UiScale(), App::SmallestTextPixels - 0.01f)
          << where << ": " << o->name << " (\"" << text->text << "\") at " << text->fontSize << " units";
    }
}

} // namespace

TEST(ScreenLayout, HudAtTheTopAndTheBoardFillsTheBandBelowOnEveryShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
    options.scene = "GamePlay";
    SimDriver d(options);
    d.sim->GetApp().SetScreen({shape.width, shape.height});
    d.Step(3);
    engine::Engine& engine = d.sim->GetApp().GetEngine();
    float unit = engine.UiScale();

    engine::Rect bar = ScreenRectOf(engine, "GameTopBar");
    EXPECT_NEAR(bar.y, 0, 0.5f);
    EXPECT_NEAR(bar.w, shape.width, 0.5f);

    ASSERT_TRUE(d.last["board"]["dots"].is_array());
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (auto& dot : d.last["board"]["dots"]) {
      left = std::min(left, dot["sx"].get<float>());
      right = std::max(right, dot["sx"].get<float>());
      top = std::min(top, dot["sy"].get<float>());
      bottom = std::max(bottom, dot["sy"].get<float>());
    }
    // inside the screen, below the top bar and above the bottom labels' strip
    float bandTop = bar.y + bar.h, bandBottom = shape.height - 180 * unit;
    EXPECT_GT(left, 0);
    EXPECT_LT(right, shape.width);
    EXPECT_GT(top, bandTop - 0.5f * unit * 100);
    EXPECT_LT(bottom, bandBottom + 0.5f * unit * 100);
    // and it uses the room: the dots span most of the band's height or most of the screen's width
    float fillHigh = (bottom - top) / (bandBottom - bandTop), fillWide = (right - left) / shape.width;
    EXPECT_GT(std::max(fillHigh, fillWide), 0.7f) << fillHigh << " " << fillWide;
    // centred across
    EXPECT_NEAR((left + right) / 2, shape.width / 2, 1);

    // the bonus stage's timer, in the top bar's place, covers none of the labels and controls above it
    engine::Rect timer = ScreenRectOf(engine, "BonusGameBar");
    for (const char* name : {"GameManager.levelTxt", "GameManager.scoreCaption", "GameManager.scoreTxt",
                             "GameManager.settings", "GameManager.quit"}) {
      engine::Rect r = ScreenRectOf(engine, name);
      bool apart = r.x + r.w <= timer.x || timer.x + timer.w <= r.x || r.y + r.h <= timer.y || timer.y + timer.h <= r.y;
      EXPECT_TRUE(apart) << name;
    }
    EXPECT_LE(timer.y + timer.h, bar.y + bar.h + 0.5f);
  }
}

TEST(ScreenLayout, EveryTextIsReadableOnTheNarrowestPhone) {
  // every text of the layout is sized in UI units; the narrowest phone has the smallest UI scale
  SimDriver d(SimDriver::Options(SourceDir() + "/content"));
  d.sim->GetApp().SetScreen({360, 800});
  ASSERT_EQ(App::UiScaleFor({360, 800}) * App::SmallestFontUnits, App::SmallestTextPixels);
  engine::Engine& engine = d.sim->GetApp().GetEngine();
  std::set<std::string> seen;
  ExpectReadableTexts(engine, "splash", seen);
  ASSERT_TRUE(d.WaitScene("Menu", 60));
  d.Step(2);
  ExpectReadableTexts(engine, "menu", seen);
  ASSERT_TRUE(d.Press("MenuController.settings"));
  ExpectReadableTexts(engine, "menu settings", seen);
  ASSERT_TRUE(d.Press("SettingController.credits"));
  ExpectReadableTexts(engine, "credits", seen);
  ASSERT_TRUE(d.Press("CreditsController.close"));
  d.Step(30);
  if (d.Visible("SettingController.done")) {
    ASSERT_TRUE(d.Press("SettingController.done"));
    d.Step(30);
  }
  ASSERT_TRUE(d.Press("MenuController.play"));
  ExpectReadableTexts(engine, "sign-in question", seen);
  ASSERT_TRUE(d.Press("YesNoController.no"));
  ASSERT_TRUE(d.WaitScene("GamePlay", 30));
  d.Step(3);
  ExpectReadableTexts(engine, "game play", seen);
  if (d.Visible("TutorialController.close")) {
    ASSERT_TRUE(d.Press("TutorialController.close"));
  }
  ASSERT_TRUE(d.Press("GameManager.settings"));
  ExpectReadableTexts(engine, "game settings", seen);
  // the walk really met the HUD and the panels
  for (const char* name : {"GameTopBar.stepTxt", "GameManager.levelTxt", "ScoreBoardController.tips"})
    EXPECT_TRUE(seen.count(name)) << name;
}

// Numbers and dates keep inside their boxes at their longest usual form (a digit of the bold rounded face
// is about 0.65 em wide): a three-digit budget inside the round steps badge, the gift's countdown on one
// line, the revive's "+100 steps" and a whole date in the leaderboard's "When" column.
TEST(ScreenLayout, NumbersAndDatesFitTheirBoxes) {
  headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
  options.scene = "GamePlay";
  SimDriver d(options);
  d.Step(3);
  engine::Engine& engine = d.sim->GetApp().GetEngine();
  auto fits = [&](const std::string& name, float width) {
    for (engine::GameObject* o : engine.Objects())
      if (o->name == name)
        if (auto* text = o->GetComponent<engine::Text>()) {
          float needed = 0.65f * text->fontSize * float(text->text.size());
          EXPECT_LE(needed, width) << name << " \"" << text->text << "\" at " << text->fontSize;
          EXPECT_GE(text->fontSize, App::SmallestFontUnits) << name;
          return;
        }
    ADD_FAILURE() << "no text " << name;
  };
  auto unitsWide = [&](const std::string& name) { return ScreenRectOf(engine, name).w / engine.UiScale(); };

  GameTopBar* bar = nullptr;
  for (engine::GameObject* o : engine.Objects())
    if (auto* b = o->GetComponent<GameTopBar>()) bar = b;
  ASSERT_NE(bar, nullptr);
  for (int steps : {7, 99, 100, 2500}) {
    bar->UpdateStep(steps);
    fits("GameTopBar.stepTxt", bar->stepTextWidth);
  }
  EXPECT_LE(bar->stepTextWidth, unitsWide("stepBadge") * 0.7f) << "the number reaches the badge's rim";
  engine::GameObject* revive = engine.FindObject("GameManager.revive");
  ASSERT_NE(revive, nullptr);
  auto* reviveText = revive->GetComponent<engine::Text>();
  ASSERT_NE(reviveText, nullptr);
  EXPECT_NE(reviveText->text.find("+100 steps"), std::string::npos) << reviveText->text;
  fits("GameManager.revive", unitsWide("GameManager.revive") - 40);

  online::Leaderboards boards;
  boards.tables.push_back({"score", false, {{1, "Frog 3247", 123456, "2026-12-26", true}}, std::nullopt});
  LeaderboardPanel::Show(engine, boards);
  d.Step(1);
  fits("Leaderboard.rows[0].when", unitsWide("Leaderboard.rows[0].when"));
  fits("Leaderboard.rows[0].score", unitsWide("Leaderboard.rows[0].score"));
  fits("Leaderboard.rows[0].name", unitsWide("Leaderboard.rows[0].name"));

  engine.OpenScene("Menu");
  d.Step(2);
  for (int seconds : {14400, 36000})
    if (auto* label = engine.FindObject("MenuController.rewardTime")->GetComponent<engine::Text>()) {
      label->text = MenuController::RewardLabel(seconds);
      fits("MenuController.rewardTime", unitsWide("MenuController.rewardTime"));
    }
}
