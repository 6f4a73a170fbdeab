/*
 * Drives a real engine over a MemoryPlatform and checks what a caller can see of it: life-cycle
 * order, sequences, scene switches, deferred destruction, camera and layout arithmetic, clicks,
 * animation and component lookup. Every test gets a fresh fixture, and engine time moves only
 * through Frame, so a result can be tied to an exact frame. Probe and Steps write into one shared
 * trace, whose order is the evidence.
 */
#include "engine/Engine.h"
#include "app/MemoryPlatform.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using namespace pondle::engine;

namespace {

struct Fixture : ::testing::Test {
  MemoryPlatform hp;
  // Members are built in the order written: the bundle comes from hp, and the engine takes the
  // bundle.
  platform::Platform bundle = hp.Bundle();
  std::vector<std::string> trace; // outlives the engine, whose teardown reports OnDestroy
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

// A coroutine that keeps references to both arguments across its waits, so the trace and the
// engine must outlive it.
Sequence Steps(std::vector<std::string>& trace, Engine& engine) {
  trace.push_back("first");
  co_await WaitFrame();
  trace.push_back("frame" + std::to_string(engine.FrameCount()));
  co_await WaitSeconds(0.5);
  trace.push_back("seconds" + std::to_string(engine.FrameCount()));
}

} // namespace

TEST_F(Fixture, SequenceFirstPartRunsAtOnceThenPerFrameAfterUpdates) {
  auto& obj = engine.CreateObject("probe");
  auto& probe = obj.AddComponent<Probe>(&trace);
  // The probe starts and updates before the sequence exists, so the waits below are counted from
  // frame 2 on.
  engine.Frame(0.1f); // frame 1: start + update
  engine.StartSequence(probe, Steps(trace, engine));
  EXPECT_EQ(trace.back(), "first");
  engine.Frame(0.1f); // frame 2: update2 then the frame wait ends
  engine.Frame(0.1f); // 0.1 of 0.5
  engine.Frame(0.1f);
  engine.Frame(0.1f);
  engine.Frame(0.1f);
  // After frame 6 only 0.4 of the 0.5 seconds have passed (frames 3 to 6), so the last entry is
  // still the probe's own update.
  EXPECT_EQ(trace.back(), "update6");
  engine.Frame(0.1f); // 0.5 counted in frames 3..7
  std::vector<std::string> expected{"awake",   "start",   "update1", "first",   "update2", "frame2",
                                    "update3", "update4", "update5", "update6", "update7", "seconds7"};
  EXPECT_EQ(trace, expected);
  // A sequence that has run to its end is no longer counted for its owner.
  EXPECT_EQ(engine.SequenceCount(probe), 0u);
}

TEST_F(Fixture, CancelDropsPendingSequencesAndDestroyIsDeferred) {
  auto& obj = engine.CreateObject("probe");
  auto& probe = obj.AddComponent<Probe>(&trace);
  engine.StartSequence(probe, Steps(trace, engine));
  EXPECT_EQ(engine.SequenceCount(probe), 1u);
  // Stopped before frame 1, in which the frame wait would have ended and added "frame1" to the
  // trace.
  engine.StopAllSequences(probe);
  engine.Frame(0.1f);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "frame1"), 0);
  // The id is read while the object exists; after the next frame obj refers to nothing and only
  // the id can be used to ask.
  auto id = obj.Id();
  engine.Destroy(obj);
  ASSERT_NE(engine.FindObject(id), nullptr); // still there, marked, until the frame ends
  EXPECT_TRUE(engine.FindObject(id)->IsDestroyed());
  engine.Frame(0.1f);
  EXPECT_EQ(engine.FindObject(id), nullptr);
  EXPECT_EQ(trace.back(), "destroy");
  // One more frame shows that no update follows the destroy.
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
  // OpenScene only asks for the switch: the scene's objects appear once a frame has run.
  EXPECT_EQ(engine.FindObject("inA"), nullptr);
  engine.Frame(0.016f);
  // Made outside any scene builder while A is open; without KeepAcrossScenes it would be expected
  // to go with A.
  auto& keeper = engine.CreateObject("keeper");
  engine.KeepAcrossScenes(keeper);
  engine.OpenScene("B");
  engine.Frame(0.016f);
  EXPECT_EQ(engine.SceneName(), "B");
  EXPECT_EQ(engine.FindObject("inA"), nullptr);
  EXPECT_NE(engine.FindObject("inB"), nullptr);
  EXPECT_NE(engine.FindObject("keeper"), nullptr);
  // Opening B runs B's builder alone, so A's count stays at one.
  EXPECT_EQ(builds, 1);
}

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"

TEST_F(Fixture, CameraConvertsBetweenScreenWorldAndViewport) {
  engine.SetScreen({400, 800}, 1);
  auto& cam = engine.CreateObject("camera").AddComponent<Camera>();
  cam.orthographicSize = 10; // 20 world units high, 10 wide
  // 800 pixels show 20 units, so a unit is 40 pixels and the screen's centre (200, 400) is the
  // world's origin. Screen y grows downward and world y upward: (300, 200) lies 100 pixels right
  // and 200 above the centre, which gives (2.5, 5).
  struct Case {
    Vec2 screen;
    Vec3 world;
  } cases[] = {{{200, 400}, {0, 0, 0}}, {{0, 0}, {-5, 10, 0}}, {{400, 800}, {5, -10, 0}}, {{300, 200}, {2.5f, 5, 0}}};
  for (auto& c : cases) {
    Vec3 w = cam.ScreenToWorldPoint(c.screen);
    EXPECT_NEAR(w.x, c.world.x, 1e-4);
    EXPECT_NEAR(w.y, c.world.y, 1e-4);
    Vec2 s = cam.WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-3);
    EXPECT_NEAR(s.y, c.screen.y, 1e-3);
  }
  // The view reaches 5 units right and 10 up from its centre, so this point is the top right
  // corner, (1, 1) in the viewport.
  Vec2 v = cam.WorldToViewportPoint({5, 10, 0});
  EXPECT_NEAR(v.x, 1, 1e-5);
  EXPECT_NEAR(v.y, 1, 1e-5); // viewport y grows upward
}

TEST_F(Fixture, AnchorsPlaceElementsAndAClickNeedsPressAndReleaseOnTheControl) {
  engine.SetScreen({720, 1280}, 1);
  auto& panel = engine.CreateObject("panel");
  auto& prt = panel.AddComponent<RectTransform>();
  prt.anchorMin = {0, 1};
  prt.anchorMax = {1, 1}; // stretched along the top
  prt.pivot = {0.5f, 1};
  prt.sizeDelta = {0, 200};
  // The anchors span the full width, so a sizeDelta of 0 keeps all 720 pixels, and the pivot at
  // the top edge lets the 200 hang down from y 0.
  EXPECT_EQ(prt.ScreenRect(), (Rect{0, 0, 720, 200}));

  auto& button = engine.CreateObject("panel.ok", &panel);
  auto& brt = button.AddComponent<RectTransform>();
  brt.Place({1, 0}, {-60, 60}, {100, 50}); // bottom right corner of the panel, pivot centred
  // The panel's bottom right corner is (720, 200) on screen. The offset's y points up, so the
  // centre is (720 - 60, 200 - 60) = (660, 140), and half the size taken off gives (610, 115).
  EXPECT_EQ(brt.ScreenRect(), (Rect{610, 115, 100, 50}));
  int clicks = 0;
  button.AddComponent<Button>().onClick = [&] { ++clicks; };

  // Press and release both arrive before the frame, at slightly different points inside the
  // button; they still make one click, and that frame reports both edges.
  engine.PointerDown({650, 140});
  engine.PointerUp({655, 138});
  engine.Frame(0.016f);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(engine.GetInput().wentDown && engine.GetInput().wentUp);

  engine.PointerDown({650, 140}); // dragged off before release: no click
  engine.Frame(0.016f);
  EXPECT_TRUE(engine.GetInput().onControl);
  engine.PointerUp({100, 600});
  engine.Frame(0.016f);
  EXPECT_EQ(clicks, 1);

  EXPECT_TRUE(engine.PressControl("panel.ok"));
  engine.Frame(0.016f);
  EXPECT_EQ(clicks, 2);
  // Only the parent is switched off, yet the button under it can no longer be pressed.
  panel.SetActive(false);
  EXPECT_FALSE(engine.PressControl("panel.ok")); // hidden controls cannot be pressed
}

TEST_F(Fixture, AnimatorPlaysTriggersAndEndsNonLoopingClips) {
  auto set = std::make_shared<AnimationSet>();
  set->states = {{.name = "Default", .length = 1, .loop = true, .frames = {"a", "b"}},
                 {.name = "blink", .length = 0.2f, .loop = false, .frames = {"c"}, .next = "Default"},
                 {.name = "FlyingText", .length = 1, .loop = false}};
  set->transitions = {{.trigger = "blink", .from = "", .to = "blink"}};
  auto& obj = engine.CreateObject("anim");
  auto& anim = obj.AddComponent<Animator>();
  anim.SetAnimationSet(set);
  EXPECT_TRUE(anim.IsPlaying("Default"));
  anim.SetTrigger("blink");
  EXPECT_EQ(anim.CurrentState(), "blink");
  // 0.25 is past the blink's length of 0.2, so the animator moves on to the state named in next.
  anim.Advance(0.25f); // the blink ends and returns to the default state
  EXPECT_EQ(anim.CurrentState(), "Default");
  // This clip names no next state: at 0.5 of its length 1 it still plays, and at 0.5 + 0.6 = 1.1
  // it has ended.
  anim.Play("FlyingText");
  anim.Advance(0.5f);
  EXPECT_TRUE(anim.IsPlaying("FlyingText"));
  anim.Advance(0.6f);
  EXPECT_FALSE(anim.IsPlaying("FlyingText"));
}

TEST_F(Fixture, AChildMadeUnderADestroyedParentGoesWithIt) {
  auto& parent = engine.CreateObject("parent");
  engine.Destroy(parent);
  // The parent is only marked until the frame ends, so it can still take a child, which must not
  // outlive it.
  auto& child = engine.CreateObject("child", &parent);
  auto id = child.Id();
  engine.Frame(0.016f);
  EXPECT_EQ(engine.FindObject(id), nullptr);
}

namespace {
// Lists itself while it lives; going, it destroys the object it was told to take with it, and may make a
// child under its own object as it goes.
struct Listed : Component {
  GameObject* takes = nullptr;
  bool makesChild = false;
  void Awake() override { engine().List(*this); }
  void OnDestroy() override {
    // Undoes the List call made in Awake, so Listed no longer returns this component once its
    // object goes.
    engine().Unlist(*this);
    if (takes) engine().Destroy(*takes);
    // The late child lists itself in its own Awake, so an empty list afterwards shows that it went
    // as well.
    if (makesChild) engine().CreateObject("late child", &gameObject()).AddComponent<Listed>();
  }
};
} // namespace

TEST_F(Fixture, ListedComponentsLeaveWithTheirObjectsAndWhatTheirDestroyTakesGoesInTheSameFrame) {
  auto& first = engine.CreateObject("first");
  auto& second = engine.CreateObject("second");
  auto& third = engine.CreateObject("third");
  first.AddComponent<Listed>().takes = &second;   // second goes only because first's OnDestroy takes it
  second.AddComponent<Listed>().takes = &third;   // and third only because second's does
  third.AddComponent<Listed>().makesChild = true; // made under a going object, the child goes too
  auto ids = std::vector{first.Id(), second.Id(), third.Id()};
  // All three are listed before any frame has run, as Awake is called while the component is being
  // added.
  EXPECT_EQ(engine.Listed<Listed>().size(), 3u);
  engine.Frame(0.016f); // nothing marked: all stay
  EXPECT_EQ(engine.Listed<Listed>().size(), 3u);
  // Only first is marked here. The rest follows from one OnDestroy to the next, and a single frame
  // must finish the whole chain.
  engine.Destroy(first);
  engine.Frame(0.016f);
  EXPECT_TRUE(engine.Listed<Listed>().empty());
  for (auto id : ids) EXPECT_EQ(engine.FindObject(id), nullptr);
  EXPECT_TRUE(engine.Listed<Probe>().empty()); // a kind never listed reads as none
}

TEST_F(Fixture, ComponentsAreFoundByTheClassTheyWereAddedAs) {
  auto& parent = engine.CreateObject("parent");
  auto& child = engine.CreateObject("child", &parent);
  auto& probe = parent.AddComponent<Probe>(&trace);
  auto& listed = parent.AddComponent<Listed>();
  auto& secondProbe = parent.AddComponent<Probe>(&trace);
  auto& childText = child.AddComponent<Text>();
  EXPECT_EQ(parent.GetComponent<Probe>(), &probe); // the first of its class, whatever was added between
  EXPECT_NE(parent.GetComponent<Probe>(), &secondProbe);
  EXPECT_EQ(parent.GetComponent<Listed>(), &listed);
  // GetComponent looks at its own object alone: the Text on the child is found only by the search
  // through children, and the child does not see its parent's Probe.
  EXPECT_EQ(parent.GetComponent<Text>(), nullptr);
  EXPECT_EQ(parent.GetComponentInChildren<Text>(), &childText);
  EXPECT_EQ(child.GetComponent<Probe>(), nullptr);
}
