#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "data/DataManager.h"
#include "headless/DirectoryDocuments.h"
#include "startup/ContentServer.h"
#include "startup/SimDriver.h"
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace pondle;
using namespace pondle::fixtures;

namespace {

// Passes every call through, noting the threads the documents are read on.
class ReaderThreads : public platform::RemoteConfig {
public:
  explicit ReaderThreads(platform::RemoteConfig& inner) : inner_(inner) {}
  void CheckDependencies(std::function<void(int)> done) override { inner_.CheckDependencies(std::move(done)); }
  void Fetch(double expiry, std::function<void(bool)> done) override { inner_.Fetch(expiry, std::move(done)); }
  void Activate(std::function<void(bool)> done) override { inner_.Activate(std::move(done)); }
  std::string GetString(const std::string& key) override {
    {
      std::lock_guard lock(mutex_);
      readers_.push_back(std::this_thread::get_id());
    }
    return inner_.GetString(key);
  }
  std::vector<std::thread::id> Readers() {
    std::lock_guard lock(mutex_);
    return readers_;
  }

private:
  platform::RemoteConfig& inner_;
  std::mutex mutex_;
  std::vector<std::thread::id> readers_;
};

} // namespace

// The game as a front-end runs it: frames go on while the worker loads, with nothing holding the two in
// step but the completion flag. Run under ThreadSanitizer, a flag published without release and acquire,
// or a scene object touched from the worker, shows up here.
TEST(Threads, DocumentsLoadOnTheWorkerWhileFramesRun) {
  DataManager::GetInstance().gameData.reset();
  MemoryPlatform hp;
  headless::WorkerRemoteConfig directory(headless::DirectoryDocuments(StartupFixtures()), &hp.log);
  ReaderThreads config(directory);
  platform::Platform bundle = hp.Bundle();
  bundle.remoteConfig = &config;
  App app(bundle);
  app.Start("Splash");
  engine::Engine& engine = app.GetEngine();

  for (int visit = 0; visit < 3; ++visit) {
    SCOPED_TRACE(visit);
    DataManager::GetInstance().config.initial_step = 0;
    if (visit > 0) engine.OpenScene("Splash");
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int frames = 0;
    while ((engine.SceneName() != "Menu" || frames < 2) && std::chrono::steady_clock::now() < giveUp) {
      hp.mainThread.Pump();
      app.Tick();
      ++frames;
      std::this_thread::yield();
    }
    ASSERT_EQ(engine.SceneName(), "Menu");
    // Read on the main thread after the menu opened: ordered after the worker's loads by the flag alone.
    EXPECT_EQ(DataManager::GetInstance().config.initial_step, 50);
    EXPECT_EQ(DataManager::GetInstance().PathCount(), 11);
  }
  std::vector<std::thread::id> readers = config.Readers();
  ASSERT_EQ(readers.size(), 15u); // five documents, three times
  for (auto id : readers) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(Threads, StartsFromContentServedOverHttp) {
  ContentServer server(SourceDir() + "/content");
  std::ifstream in(SourceDir() + "/content/config.json");
  int initialStep = nlohmann::json::parse(in, nullptr, false).value("initial_step", -1);
  SimDriver d(SimDriver::Options(server.BaseUrl()));
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  EXPECT_EQ(server.requests, 5);
  EXPECT_EQ(DataManager::GetInstance().config.initial_step, initialStep);
  EXPECT_GT(DataManager::GetInstance().PathCount(), 0);
  // A server failing later leaves the service with the values of its last good fetch, which start-up uses.
  server.failing = true;
  DataManager::GetInstance().config.initial_step = 0;
  d.sim->GetApp().GetEngine().OpenScene("Splash");
  d.Step(1);
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  EXPECT_TRUE(d.Logged("status 500", true));
  EXPECT_EQ(DataManager::GetInstance().config.initial_step, initialStep);
}
