#include "headless/Simulator.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace pondle;
using nlohmann::json;

// Every line gets one reply that is valid UTF-8 JSON (the parser refuses anything else) and the program
// goes on answering.
TEST(SimCommands, EveryBadLineGetsAnErrorReplyInValidUtf8) {
  headless::Simulator sim(headless::SimOptions{.content = std::string(PONDLE_SOURCE_DIR) + "/content"});
  const std::string e9 = "\xC3\xA9";       // é, two bytes
  const std::string snow = "\xE2\x98\x83"; // ☃, three bytes
  const std::vector<std::string> lines = {
      "\xFF\xFE not json",
      "{\"cmd\":\"\xC3\"}",
      std::string(79, 'a') + e9,   // the 80-byte cut falls inside the é
      std::string(78, 'a') + snow, // ... inside the ☃
      std::string(200, 'a') + "\x80\x80",
      "\xED\xA0\x80", // an encoded surrogate
      R"({"cmd":"pointer","x":1,"y":2,"down":3})",
      R"({"cmd":"pointer","x":1,"y":2,"space":5})",
      R"({"cmd":"fault","name":"signin-fail","on":"yes"})",
      R"({"cmd":42})",
      R"([1,2,3])",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string reply = sim.HandleLine(line);
    json parsed = json::parse(reply, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << reply;
    EXPECT_TRUE(parsed.contains("error")) << reply;
  }
  json after = json::parse(sim.HandleLine(R"({"cmd":"step","frames":1})"), nullptr, false);
  EXPECT_TRUE(after.contains("frame")) << after;
}

// An advance whose ticks, or the time it reaches, do not fit in 64 bits is refused and the clock stays.
TEST(SimCommands, ClockRefusesAdvancesBeyondSixtyFourBitTicks) {
  headless::Simulator sim(headless::SimOptions{.content = std::string(PONDLE_SOURCE_DIR) + "/content"});
  struct Case {
    json advance;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {1e300, false}, {-1e300, false}, {1e12, false}, {9.2e11, false}, {-9.2e11, false},
      {1e20, false},  {3600, true},    {-60.5, true}, {0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance.dump());
    std::int64_t before = sim.GetPlatform().clock.NowTicks();
    json reply = sim.Handle({{"cmd", "clock"}, {"advance", c.advance}});
    std::int64_t after = sim.GetPlatform().clock.NowTicks();
    if (c.accepted) {
      EXPECT_EQ(reply.value("now", std::int64_t(0)), after) << reply;
      EXPECT_EQ(after - before, std::int64_t(c.advance.get<double>() * 1e7));
    } else {
      EXPECT_TRUE(reply.contains("error")) << reply;
      EXPECT_EQ(after, before);
    }
  }
}
