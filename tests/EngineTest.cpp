#include "engine/Engine.h"
#include "headless/HeadlessPlatform.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using namespace pondle::engine;

namespace {

struct Fixture : ::testing::Test {
  headless::HeadlessPlatform hp;
  platform::Platform bundle = hp.Bundle();
  Engine engine{bundle};
};

// Records its life-cycle calls and runs a sequence on demand.
struct Probe : Component {
  std::vector<std::string>* trace;
  explicit Probe(std::vector<std::string>* t) : trace(t) {}
  void Awake() override { trace->push_back("awake"); }
  void Start() override { trace->push_back("start"); }
  void Update() override { trace->push_back("update" + std::to_string(engine().FrameCount())); }
  void OnDestroy() override { trace->push_back("destroy"); }
};

Sequence Steps(std::vector<std::string>& trace, Engine& engine) {
  trace.push_back("first");
  co_await WaitFrame();
  trace.push_back("frame" + std::to_string(engine.FrameCount()));
  co_await WaitSeconds(0.5);
  trace.push_back("seconds" + std::to_string(engine.FrameCount()));
}

} // namespace

TEST_F(Fixture, SequenceFirstPartRunsAtOnceThenPerFrameAfterUpdates) {
  std::vector<std::string> trace;
  auto& obj = engine.CreateObject("probe");
  auto& probe = obj.AddComponent<Probe>(&trace);
  engine.Frame(0.1f); // frame 1: start + update
  engine.StartSequence(probe, Steps(trace, engine));
  EXPECT_EQ(trace.back(), "first");
  engine.Frame(0.1f); // frame 2: update2 then the frame wait ends
  engine.Frame(0.1f); // 0.1 of 0.5
  engine.Frame(0.1f);
  engine.Frame(0.1f);
  engine.Frame(0.1f);
  EXPECT_EQ(trace.back(), "update6");
  engine.Frame(0.1f); // 0.5 counted in frames 3..7
  std::vector<std::string> expected{"awake", "start", "update1", "first", "update2", "frame2", "update3",
                                    "update4", "update5", "update6", "update7", "seconds7"};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(engine.SequenceCount(probe), 0u);
}

TEST_F(Fixture, CancelDropsPendingSequencesAndDestroyIsDeferred) {
  std::vector<std::string> trace;
  auto& obj = engine.CreateObject("probe");
  auto& probe = obj.AddComponent<Probe>(&trace);
  engine.StartSequence(probe, Steps(trace, engine));
  EXPECT_EQ(engine.SequenceCount(probe), 1u);
  engine.StopAllSequences(probe);
  engine.Frame(0.1f);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame1"), 0);
  auto id = obj.Id();
  engine.Destroy(obj);
  ASSERT_NE(engine.FindObject(id), nullptr); // still there, marked, until the frame ends
  EXPECT_TRUE(engine.FindObject(id)->IsDestroyed());
  engine.Frame(0.1f);
  EXPECT_EQ(engine.FindObject(id), nullptr);
  EXPECT_EQ(trace.back(), "destroy");
  engine.Frame(0.1f);
  EXPECT_EQ(trace.back(), "destroy");
}

TEST_F(Fixture, SceneSwitchKeepsSurvivorsAtEndOfFrame) {
  int builds = 0;
  engine.RegisterScene("A", [&](Engine& e) {
    ++builds;
    e.CreateObject("inA");
  });
  engine.RegisterScene("B", [&](Engine& e) { e.CreateObject("inB"); });
  engine.OpenScene("A");
  EXPECT_EQ(engine.FindObject("inA"), nullptr);
  engine.Frame(0.016f);
  auto& keeper = engine.CreateObject("keeper");
  engine.KeepAcrossScenes(keeper);
  engine.OpenScene("B");
  engine.Frame(0.016f);
  EXPECT_EQ(engine.SceneName(), "B");
  EXPECT_EQ(engine.FindObject("inA"), nullptr);
  EXPECT_NE(engine.FindObject("inB"), nullptr);
  EXPECT_NE(engine.FindObject("keeper"), nullptr);
  EXPECT_EQ(builds, 1);
}
