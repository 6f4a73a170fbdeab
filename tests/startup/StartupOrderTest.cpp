/*
 * Checks that start-up leaves the "Splash" scene for "Menu" only once both the sign-in and the
 * document load have ended, whichever ends first. Two fakes keep the completion callback they are
 * given, so a test picks the moment each step finishes. Each test builds a game, ticks it with one
 * step held back, checks that the scene has stayed, then lets that step go and expects the menu
 * within two frames.
 */
#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "app/SplashInit.h"
#include "data/DataManager.h"
#include "engine/GameObject.h"
#include "headless/DirectoryDocuments.h"
#include "startup/SimDriver.h"
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;

namespace {

// A sign-in that ends only when the test says so; the cloud never answers.
class HeldSignIn : public platform::GameServices {
public:
  std::function<void(bool)> pending;
  bool signedIn = false;
  void Finish(bool ok) {
    signedIn = ok;
    // The callback is moved out and the member cleared before the call, so a new Authenticate made
    // from inside it would not be wiped. With nothing pending, only the flag changes.
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(ok);
  }
  void Authenticate(std::function<void(bool ok)> done) override { pending = std::move(done); }
  bool IsAuthenticated() override { return signedIn; }
  void OpenSavedGame(const std::string&, std::function<void(Status, int)>) override {}
  void ReadSavedGame(int, std::function<void(Status, std::vector<std::uint8_t>)>) override {}
  void CommitSavedGame(int, const std::vector<std::uint8_t>&, std::int64_t, std::function<void(Status)>) override {}
  std::int64_t PlayedTimeMs(int) override { return 0; }
  void ReportScore(std::int64_t, const std::string&, std::function<void(bool)>) override {}
  void ShowLeaderboards() override {}
};

// The fixture documents, whose dependency check completes only when the test lets it.
class HeldConfig : public platform::RemoteConfig {
public:
  explicit HeldConfig(headless::WorkerRemoteConfig& inner) : inner_(inner) {}
  // A release before any check has been asked for is not remembered: a later check would still be
  // held.
  void Release() {
    if (pending_) inner_.CheckDependencies(std::move(pending_));
    pending_ = nullptr;
  }
  void CheckDependencies(std::function<void(int)> done) override { pending_ = std::move(done); }
  void Fetch(double expiry, std::function<void(bool)> done) override { inner_.Fetch(expiry, std::move(done)); }
  void Activate(std::function<void(bool)> done) override { inner_.Activate(std::move(done)); }
  std::string GetString(const std::string& key) override { return inner_.GetString(key); }

private:
  headless::WorkerRemoteConfig& inner_;
  std::function<void(int)> pending_;
};

// Member order matters: the bundle keeps plain pointers to the fakes, so the app is declared last
// and destroyed first.
struct Game {
  MemoryPlatform hp;
  headless::WorkerRemoteConfig directory{headless::DirectoryDocuments(StartupFixtures()), &hp.log};
  HeldConfig held{directory};
  HeldSignIn signIn;
  platform::Platform bundle;
  std::unique_ptr<App> app;

  explicit Game(bool holdConfig) {
    DataManager::GetInstance().gameData.reset();
    hp.prefs->SetInt("Login", 1); // a returning player: start-up signs in
    bundle = hp.Bundle();
    // The cast gives both branches a common pointer type, which the conditional needs.
    bundle.remoteConfig = holdConfig ? static_cast<platform::RemoteConfig*>(&held) : &directory;
    bundle.services = &signIn;
    app = std::make_unique<App>(bundle);
    app->Start("Splash");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Letting the worker go idle before each tick keeps the frame counts from depending on
      // thread timing.
      directory.WaitIdle();
      app->Tick();
    }
  }
  std::string Scene() { return app->GetEngine().SceneName(); }
  // Null once no object carries the component, so the tests assert the scene before using the
  // result.
  SplashInit* Splash() {
    for (auto* o : app->GetEngine().Objects())
      if (auto* s = o->GetComponent<SplashInit>()) return s;
    return nullptr;
  }
};

} // namespace

TEST(StartupOrder, DocumentsFirstWaitForTheSignIn) {
  Game game(false);
  game.Frames(30);
  ASSERT_EQ(game.Scene(), "Splash");
  ASSERT_TRUE(game.Splash()->LoadCompleted());
  EXPECT_FALSE(game.Splash()->LoginCompleted());
  ASSERT_TRUE(game.signIn.pending);
  game.signIn.Finish(false); // a failed sign-in ends the step all the same
  game.Frames(2);
  EXPECT_EQ(game.Scene(), "Menu");
}

TEST(StartupOrder, SignInFirstWaitsForTheDocuments) {
  Game game(true);
  game.Frames(2);
  game.signIn.Finish(true);
  game.Frames(30);
  ASSERT_EQ(game.Scene(), "Splash");
  EXPECT_TRUE(game.Splash()->LoginCompleted());
  EXPECT_FALSE(game.Splash()->LoadCompleted());
  game.held.Release();
  game.Frames(2);
  EXPECT_EQ(game.Scene(), "Menu");
}
