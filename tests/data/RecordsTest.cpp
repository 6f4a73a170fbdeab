/*
 * Tests three small rules on the data records: which combo band a catch count earns, what a
 * default monster record holds, and how a kind name becomes a picture index. The first and last
 * are tables of inputs and expected results, with the odd cases placed beside the normal ones.
 */
#include "data/ConfigModel.h"
#include "data/MonsterConfigModel.h"
#include "data/Util.h"
#include "platform/memory/CapturedLog.h"
#include <gtest/gtest.h>

namespace pondle {
namespace {

std::vector<Combo> SampleBands() {
  return {{1, 2, 2, 2, "Double"}, {2, 3, 3, 3, "Triple"}, {3, 4, 4, 4, "Super"}, {4, 5, 99, 5, "Amazing"}};
}

// A band is reached once the count is at least its min. Its max only ranks the reached bands and
// is no upper limit: a count of 500 still earns the band with max 99. On equal max the earlier
// band in the list wins.
TEST(ComboMessage, ChoosesTheReachedBandWithTheGreatestMax) {
  struct Case {
    const char* what;
    std::vector<Combo> bands;
    int count;
    int expectedId; // 0: none
  };
  const std::vector<Combo> tie = {{1, 2, 5, 1, "early"}, {2, 3, 5, 1, "late"}};
  // Band 1 needs 10 but ranks highest; band 2 is reachable earlier.
  const std::vector<Combo> highMin = {{1, 10, 50, 1, "big"}, {2, 2, 4, 1, "small"}};
  const std::vector<Case> cases = {
      {"nothing reached", SampleBands(), 0, 0},
      {"one caught", SampleBands(), 1, 0},
      {"double", SampleBands(), 2, 1},
      {"triple", SampleBands(), 3, 2},
      {"super", SampleBands(), 4, 3},
      {"amazing", SampleBands(), 5, 4},
      {"beyond every max", SampleBands(), 500, 4},
      {"negative count", SampleBands(), -3, 0},
      {"no bands", {}, 5, 0},
      {"equal max, only the later reached", tie, 2, 1},
      {"equal max, both reached: earliest", tie, 3, 1},
      {"high min not yet reached", highMin, 9, 2},
      {"high min reached wins by max", highMin, 10, 1},
      // Document order does not matter for the ranking.
      {"reversed bands", {{4, 5, 99, 5, "A"}, {1, 2, 2, 2, "D"}}, 6, 4},
  };
  for (const Case& c : cases) {
    ConfigModel config;
    config.combo = c.bands;
    auto band = config.GetComboMessage(c.count);
    // Zero stands for no band, so the bands in this table must have ids other than 0.
    if (c.expectedId == 0) {
      EXPECT_FALSE(band.has_value()) << c.what;
    } else {
      ASSERT_TRUE(band.has_value()) << c.what;
      EXPECT_EQ(band->id, c.expectedId) << c.what;
    }
  }
}

TEST(MonsterDefault, FreshRecordEachTimeWithTheDefaultValues) {
  MonsterConfigModel a = MonsterConfigModel::ToDefault();
  MonsterConfigModel b = MonsterConfigModel::ToDefault();
  EXPECT_FALSE(a.id.has_value());
  EXPECT_FLOAT_EQ(a.speed, 8.0f);
  EXPECT_EQ(a.score, 5);
  EXPECT_EQ(a.step_reward, 0);
  EXPECT_FLOAT_EQ(a.appear_time, 0.0f);
  EXPECT_FLOAT_EQ(a.break_time, 3.0f);
  // Changing one record must not show in the other, which would happen if both shared a single
  // default object.
  a.speed = 1.0f;
  EXPECT_FLOAT_EQ(b.speed, 8.0f);
}

TEST(MonsterId, ReadsTheLastTwoCharacters) {
  struct Case {
    const char* name;
    int id;
  };
  // The number in the last two characters, minus one, is the index: "M12" gives 11 and "M-1" gives
  // -2. Text that is no number gives 0, the same as "01". The result can be negative, so callers
  // cannot use it as an index unchecked.
  const std::vector<Case> cases = {
      {"A01", 0},  {"R03", 2}, {"M12", 11}, {"Ob01", 0}, {"Ob03", 2}, {"Combo", 0}, {"", 0},
      {"01", 0},   {"99", 98}, {"M 5", 4},  {"M5 ", 4},  {"M-1", -2}, {"M+4", 3},   {"M00", -1},
      {"M-0", -1}, {"M1x", 0}, {"M--", 0},  {"M  ", 0},  {"Mé5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Util::GetMonsterId(c.name), c.id) << '"' << c.name << '"';
}

TEST(MonsterId, NameShorterThanTwoCharactersIsPictureZeroWithAnError) {
  platform::CapturedLog log;
  EXPECT_EQ(Util::GetMonsterId("7", &log), 0);
  EXPECT_EQ(Util::GetMonsterId("é", &log), 0); // one character, two bytes
  auto lines = log.All();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].error);
  EXPECT_NE(lines[0].text.find("\"7\""), std::string::npos);
  // The empty name is "no name", not a broken one.
  EXPECT_EQ(Util::GetMonsterId("", &log), 0);
  // Still two lines, so the empty name added none.
  EXPECT_EQ(log.All().size(), 2u);
}

} // namespace
} // namespace pondle
