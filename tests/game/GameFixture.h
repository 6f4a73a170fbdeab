#pragma once
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "ui/GameTopBar.h"
#include "ui/GoalCard.h"
#include "ui/LineNotice.h"
#include "ui/ScoreBoardController.h"
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace pondle::testing {

// The small documents of tests/fixtures/small: a 5 x 5 board, three routes, two catchable kinds.
//   route 0: cells (2,2) (3,2) (4,2)  and route 2: (2,4) (3,4) (4,4), both inside the ring of dots
//            (1,1) .. (3,3); route 1: (0,0) (1,0) (2,0) along the bottom, outside it.
//   level 1: two M01 to catch; level 2: two M01 and one combo, thunder on dot (0,4), a bonus stage
//   of 3 s with M02; level 3: one M01, the last level.
inline nlohmann::json SmallDocument(const std::string& key) {
  std::ifstream in(std::string(PONDLE_SOURCE_DIR) + "/tests/fixtures/small/" + key + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

using Edit = std::function<void(std::map<std::string, nlohmann::json>& docs)>;

// The play scene on the headless platform, with the small documents (edited by the test) loaded.
struct Play {
  MemoryPlatform hp;
  platform::Platform bundle;
  std::unique_ptr<App> app;
  GameManager* gm = nullptr;

  // `goalCards`: the card that opens each level holds play for 1.5 s; tests of other behaviour go
  // without it (the scene value is taken away, as a scene without a card would have it).
  explicit Play(const Edit& edit = {}, bool tips = false, unsigned seed = 7, bool goalCards = false) {
    std::map<std::string, nlohmann::json> docs;
    for (const char* key : {"config", "level", "monster", "path", "obstacle"}) docs[key] = SmallDocument(key);
    DataManager& data = DataManager::GetInstance();
    data.extraStep = 0; // an edit may give the game a gift
    data.speedFactor = 1.0f;
    if (edit) edit(docs);
    DocumentsResult loaded = LoadDocuments([&](const std::string& key) { return docs[key].dump(); }, hp.log);
    EXPECT_TRUE(loaded.ok) << loaded.failedKey << ": " << loaded.error;
    if (!tips) hp.prefs->SetInt("Tips", 0);
    hp.random.Seed(seed);
    bundle = hp.Bundle();
    app = std::make_unique<App>(bundle);
    app->SetNextGameSeed(seed); // the game draws the fixture's sequence from its first draw on
    app->Start("GamePlay");
    for (engine::GameObject* object : Engine().Objects())
      if (auto* found = object->GetComponent<GameManager>()) gm = found;
    if (gm && gm->goalCard && !goalCards) {
      gm->goalCard->Dismiss();
      gm->goalCard = nullptr;
    }
  }

  engine::Engine& Engine() { return app->GetEngine(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app->Tick();
  }
  void Seconds(float s) { Frames(int(s * 60.0f + 0.5f)); }

  engine::Vec2 DotOnScreen(int gx, int gy) {
    Node* node = gm->dotMap->GetNode(gx, gy);
    return Engine().MainCamera()->WorldToScreenPoint({node->getPos(), 0});
  }
  void Press(int gx, int gy) {
    Engine().PointerDown(DotOnScreen(gx, gy));
    Frames(1);
  }
  void Drag(int gx, int gy) {
    Engine().PointerMove(DotOnScreen(gx, gy));
    Frames(1);
  }
  void Release() {
    Engine().PointerUp(Engine().GetInput().pointer);
    Frames(1);
  }
  // The ring of 8 segments around dot (2,2): it encloses every cell of routes 0 and 2.
  void DrawRing() {
    Press(1, 1);
    for (auto [x, y] : {std::pair{2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}) Drag(x, y);
  }
  // Runs frames until `done` holds, at most `limit` seconds; false when it never did.
  bool Until(const std::function<bool()>& done, float limit) {
    for (int i = 0; i < int(limit * 60); ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  bool Visible(const std::string& name) {
    engine::GameObject* last = nullptr;
    for (engine::GameObject* object : Engine().Objects())
      if (object->name == name) last = object;
    return last && last->ActiveInHierarchy();
  }
  std::string Text(engine::Text* label) { return label ? label->text : std::string("<none>"); }
  // What the line notice says (why the last line ended without scoring); empty when it is quiet.
  std::string NoticeText() {
    for (engine::GameObject* object : Engine().Objects())
      if (auto* notice = object->GetComponent<LineNotice>()) return notice->Text();
    return "<none>";
  }
  void Click(const std::string& control) {
    ASSERT_TRUE(Engine().PressControl(control)) << control;
    Frames(1);
  }
  int ErrorLines() {
    int n = 0;
    for (auto& line : hp.log.TakeNew()) n += line.error ? 1 : 0;
    return n;
  }
};

} // namespace pondle::testing
