/*
 * Pins the saved JSON form of GameData and what reading it back gives. The string and byte forms
 * carry the same text, and each has its own reader. A read ends in one of three ways: a record and
 * a quiet log, a record whose bad gift became 0 with one error line, or null with one error line.
 * The log is therefore checked along with the result.
 */
#include "data/DataManager.h"
#include "platform/memory/CapturedLog.h"
#include <gtest/gtest.h>
#include <limits>

namespace pondle {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(GameData, ByteFormIsOneMemberWithoutSpaces) {
  DataManager::GameData record(638396640000000000);
  EXPECT_EQ(record.SaveToString(), R"({"lastReward":638396640000000000})");
  EXPECT_EQ(record.SaveToByte(), Bytes(R"({"lastReward":638396640000000000})"));
  EXPECT_EQ(GameData(-42).SaveToString(), R"({"lastReward":-42})");
}

// A gift taken and not played yet is kept with the stamp, and read back; one that is no whole number of steps
// reads as none, with an error line, and the record stands.
TEST(GameData, AGiftWaitingIsKeptWithTheStamp) {
  // The gift member follows the stamp only when a gift is set; the records above, without one,
  // write lastReward alone.
  GameData record(77);
  record.gift = 20;
  EXPECT_EQ(record.SaveToString(), R"({"lastReward":77,"gift":20})");
  platform::CapturedLog log;
  auto back = GameData::ByteToData(record.SaveToByte(), log);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->lastReward, 77);
  EXPECT_EQ(back->gift, 20);
  EXPECT_TRUE(log.All().empty());
  // A negative, a string, a fraction and a number beyond the 32-bit int range: each loses the gift
  // but must not cost the player the stamp.
  for (const char* broken : {R"({"lastReward":5,"gift":-3})", R"({"lastReward":5,"gift":"20"})",
                             R"({"lastReward":5,"gift":1.5})", R"({"lastReward":5,"gift":99999999999})"}) {
    platform::CapturedLog lines;
    auto read = GameData::StringToData(broken, lines);
    ASSERT_NE(read, nullptr) << broken;
    EXPECT_EQ(read->lastReward, 5) << broken;
    EXPECT_EQ(read->gift, 0) << broken;
    ASSERT_EQ(lines.All().size(), 1u) << broken;
    EXPECT_TRUE(lines.All()[0].error) << broken;
  }
}

TEST(GameData, RoundTripKeepsEveryTick) {
  platform::CapturedLog log;
  // The odd stamp catches a detour through double, which at this size holds only multiples of 128:
  // ...001 would come back as ...000. The two limits catch any narrower type.
  for (std::int64_t ticks : {std::int64_t(0), std::int64_t(638396640000000001), std::int64_t(-1),
                             std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    auto fromBytes = GameData::ByteToData(GameData(ticks).SaveToByte(), log);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->lastReward, ticks);
    auto fromText = GameData::StringToData(GameData(ticks).SaveToString(), log);
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->lastReward, ticks);
  }
  EXPECT_TRUE(log.All().empty());
}

TEST(GameData, ReadsTheRecordFromTextsItDidNotWrite) {
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t lastReward;
  };
  // Bad bytes outside lastReward must not cost the record. In the truncated case E2 82 lacks its
  // third byte, and the closing quote that follows must not be swallowed in its place.
  const std::vector<Case> cases = {
      {"other members ignored", R"({"coins": [1, 2], "lastReward": 77, "name": "x"})", 77},
      {"spaces and line breaks", "{\n  \"lastReward\" : 5\n}", 5},
      {"byte-order mark", "\xEF\xBB\xBF{\"lastReward\":6}", 6},
      {"malformed UTF-8 in another member", "{\"name\":\"a\xFF\xC3\",\"lastReward\":8}", 8},
      {"truncated sequence before the end", "{\"n\":\"\xE2\x82\",\"lastReward\":9}", 9},
      {"surrogate encoded in UTF-8", "{\"n\":\"\xED\xA0\x80\",\"lastReward\":10}", 10},
      // The game never writes this; the gift is then due at once.
      {"member missing", R"({"other": 1})", 0},
      {"member null", R"({"lastReward": null})", 0},
  };
  for (const Case& c : cases) {
    platform::CapturedLog log;
    auto record = GameData::ByteToData(Bytes(c.bytes), log);
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_EQ(record->lastReward, c.lastReward) << c.what;
    EXPECT_TRUE(log.All().empty()) << c.what;
  }
}

TEST(GameData, UnreadableBytesGiveNoneAndOneErrorLine) {
  // Unlike a missing or null lastReward, one of the wrong type or beyond the 64-bit range fails
  // the whole read. So does a stray byte after a complete object.
  const std::vector<std::string> cases = {
      "not json",
      "\xFF\xFE\x00\x01",
      R"({"lastReward":)",
      R"([638396640000000000])",
      R"("text")",
      R"({"lastReward": "638396640000000000"})",
      R"({"lastReward": 1.5})",
      R"({"lastReward": 99999999999999999999})",
      R"({"lastReward": true})",
      "{\"lastReward\":1}\x80",
  };
  for (const std::string& bytes : cases) {
    platform::CapturedLog log;
    EXPECT_EQ(GameData::ByteToData(Bytes(bytes), log), nullptr) << bytes;
    // Copied before StringToData is handed the same log, so the count covers the byte read alone.
    auto lines = log.All();
    ASSERT_EQ(lines.size(), 1u) << bytes;
    EXPECT_TRUE(lines[0].error);
    EXPECT_EQ(GameData::StringToData(bytes, log), nullptr) << bytes;
  }
}

} // namespace
} // namespace pondle
