// No exception leaves a front-end's frame loop: a frame, an event or a completion that throws is logged once and
// the game goes on; a fault at every frame stops the game with a message for the player.
#include "app/FrameGuard.h"
#include "headless/Simulator.h"
#include "platform/memory/CapturedLog.h"
#include "platform/memory/MainThreadQueue.h"
#include <gtest/gtest.h>
#include <stdexcept>

using namespace pondle;
using nlohmann::json;

namespace {

int Errors(const platform::CapturedLog& log) {
  int n = 0;
  for (const auto& line : log.All()) n += line.error;
  return n;
}

TEST(FrameGuard, AFaultIsLoggedOnceAndOnlyOneAtEveryFrameStopsTheGame) {
  platform::CapturedLog log;
  FrameGuard guard(log);
  auto fails = [] { throw std::runtime_error("no such member"); };
  // now and then: each time logged (once for the same fault), and the game goes on
  for (int i = 0; i < 3 * FrameGuard::StopAfterFailedFrames; ++i) {
    bool ok = guard.Frame(i % 2 ? std::function<void()>([] {}) : std::function<void()>(fails));
    EXPECT_EQ(ok, i % 2 == 1);
  }
  EXPECT_FALSE(guard.Stopped());
  EXPECT_EQ(Errors(log), 1) << log.All()[0].text;
  EXPECT_NE(log.All()[0].text.find("no such member"), std::string::npos);
  // events and completions never stop it
  for (int i = 0; i < 2 * FrameGuard::StopAfterFailedFrames; ++i) EXPECT_FALSE(guard.Event([] { throw 7; }));
  guard.Failed("a completion's fault");
  EXPECT_FALSE(guard.Stopped());
  EXPECT_EQ(Errors(log), 3);
  // at every frame: it stops, says why, and runs no frame after
  for (int i = 0; i < FrameGuard::StopAfterFailedFrames; ++i) guard.Frame(fails);
  EXPECT_TRUE(guard.Stopped());
  EXPECT_NE(guard.StopMessage().find("Reload"), std::string::npos);
  bool ran = false;
  EXPECT_FALSE(guard.Frame([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(guard.Event([&] { ran = true; })); // a look at the state still answers
}

TEST(FrameGuard, ACompletionThatThrowsLeavesTheOthersToRun) {
  platform::MainThreadQueue queue;
  std::vector<int> ran;
  std::vector<std::string> failures;
  queue.Post([&] { ran.push_back(1); });
  queue.Post([] { throw std::out_of_range("cut short"); });
  queue.Post([&] { ran.push_back(3); });
  queue.Pump([&](const std::string& what) { failures.push_back(what); });
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  EXPECT_EQ(failures, std::vector<std::string>{"cut short"});
}

TEST(FrameGuard, TheSimulatorGoesOnAfterAFailedCompletionAndStopsWhenEveryTickFails) {
  headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  options.scene = "Menu";
  headless::Simulator sim(options);
  json before = sim.Handle({{"cmd", "step"}, {"frames", 0}});
  sim.GetPlatform().mainThread.Post([] { throw std::runtime_error("a completion's fault"); });
  json reply = sim.Handle({{"cmd", "step"}, {"frames", 10}});
  EXPECT_FALSE(reply.contains("error")) << reply.dump();
  EXPECT_EQ(reply["frame"].get<int>(), before["frame"].get<int>() + 10);
  EXPECT_TRUE(sim.Stopped().empty());

  sim.GetApp().betweenTicks = [] { throw std::runtime_error("every tick"); };
  reply = sim.Handle({{"cmd", "step"}, {"frames", 100}});
  EXPECT_EQ(reply["error"], sim.Stopped()) << reply.dump();
  EXPECT_FALSE(sim.Stopped().empty());
  int stops = 0;
  for (const auto& line : sim.GetPlatform().log.All())
    stops += line.error && line.text.find("the game stops") != std::string::npos;
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(sim.Handle({{"cmd", "step"}, {"frames", 5}})["frame"], reply["frame"]); // stopped: no more frames
  EXPECT_TRUE(sim.Handle({{"cmd", "state"}}).contains("scene"));                    // but it still answers
}

} // namespace
