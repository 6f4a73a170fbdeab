#include "app/App.h"
#include "app/MemoryPlatform.h"
#include <gtest/gtest.h>

using namespace pondle;

namespace {

struct Stepper {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  App app{bundle};
  std::int64_t ticks() { return app.GetEngine().FrameCount(); }
};

} // namespace

// Game time keeps pace with real time at any frame rate down to 4 frames per second; after a longer stall
// the game runs a bounded number of ticks and drops the rest instead of racing to catch up.
TEST(FixedStep, TicksFollowRealTimeAtAnyFrameRate) {
  struct Case {
    double frameMs;
    int frames;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {1000.0 / 60, 600, 600},                // 60 Hz
      {1000.0 / 120, 600, 300},               // a 120 Hz screen draws twice per tick
      {16.7, 600, 601},                       // measured in tenths of a millisecond, the frames add up to real time
      {100, 50, 300},                         // 10 frames per second
      {200, 25, 300},                         // 5 frames per second
      {1000, 3, 3 * App::MaxTicksPerAdvance}, // a page that slept: bounded, the rest dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameMs);
    Stepper s;
    std::int64_t before = s.ticks();
    for (int i = 0; i < c.frames; ++i) s.app.Advance(c.frameMs / 1000.0);
    EXPECT_EQ(s.ticks() - before, c.ticks);
    EXPECT_FLOAT_EQ(s.app.GetEngine().DeltaTime(), App::TickSeconds);
  }
}
