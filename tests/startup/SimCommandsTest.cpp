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
