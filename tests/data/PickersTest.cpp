/*
 * Checks the random choices of a level and the gift draw against a scripted random source. The
 * script supplies the numbers and records the range of each request, so a test can fix not just
 * the result but how many draws were made and from what range. One statistical test uses a seeded
 * generator instead. Draws are half-open, from 0 up to but not including the second number, which
 * is why it equals the size of the list being drawn from.
 */
#include "data/DataManager.h"
#include "data/LevelModel.h"
#include "data/ScriptedRandom.h"
#include "engine/SeededRandom.h"
#include "platform/memory/CapturedLog.h"
#include <gtest/gtest.h>
#include <map>

namespace pondle {
namespace {

using testing::ScriptedRandom;
using Draws = std::vector<std::pair<int, int>>;

// Builds a level with only the fields the pickers need. An empty target name means the slot is
// unused, and the number 7 is what the log check further down looks for.
LevelModel Level(std::string first, std::string second, std::string third, int rate,
                 std::vector<std::string> kinds = {"M01", "M02", "M03", "M04"}) {
  LevelModel level;
  level.level = 7;
  level.target_rate = rate;
  level.achivement.first = std::move(first);
  level.achivement.second = std::move(second);
  level.achivement.third = std::move(third);
  level.monster_type = std::move(kinds);
  return level;
}

// The first draw, out of 100, decides between none and a target: below the rate gives none, so
// with rate 30 a 29 fails and a 30 passes. A second draw picks the slot, and happens only when
// there is more than one.
TEST(RandomWithRate, DrawsExactlyAsScripted) {
  struct Case {
    const char* what;
    LevelModel level;
    std::vector<int> draws;
    Draws asked;
    std::optional<std::string> result;
  };
  // A Combo in the last used place does not count as a slot, so M01, M02, Combo draws from two. A
  // Combo between two kinds does count: M01, Combo, M03 draws from three, and slot 1 then gives
  // none. Because the requested ranges are compared too, an extra or missing draw fails even if
  // the result is right.
  const std::vector<Case> cases = {
      {"rate test below target_rate gives none", Level("M01", "", "", 30), {29}, {{0, 100}}, std::nullopt},
      {"one target, no slot draw", Level("M01", "", "", 30), {30}, {{0, 100}}, "M01"},
      {"rate 100 always none", Level("M01", "M02", "M03", 100), {99}, {{0, 100}}, std::nullopt},
      {"rate 0 never none", Level("M01", "", "", 0), {0}, {{0, 100}}, "M01"},
      {"two kinds, slot 0", Level("M01", "M02", "", 40), {50, 0}, {{0, 100}, {0, 2}}, "M01"},
      {"two kinds, slot 1", Level("M01", "M02", "", 40), {50, 1}, {{0, 100}, {0, 2}}, "M02"},
      {"second is Combo: first without a draw", Level("M02", "Combo", "", 40), {40}, {{0, 100}}, "M02"},
      {"third is Combo: two slots", Level("M01", "M02", "Combo", 0), {5, 1}, {{0, 100}, {0, 2}}, "M02"},
      {"three kinds, slot 2", Level("M01", "M02", "M03", 40), {40, 2}, {{0, 100}, {0, 3}}, "M03"},
      {"three slots, Combo drawn", Level("M01", "Combo", "M03", 0), {0, 1}, {{0, 100}, {0, 3}}, std::nullopt},
      {"three slots, kind after Combo", Level("M01", "Combo", "M03", 0), {0, 2}, {{0, 100}, {0, 3}}, "M03"},
      {"only Combo", Level("Combo", "", "", 0), {0}, {{0, 100}}, std::nullopt},
      // "combo" is not the word: it is a kind name like any other.
      {"case-sensitive Combo", Level("M01", "combo", "", 0), {0, 1}, {{0, 100}, {0, 2}}, "combo"},
      // Broken level: a third target without a second; the empty slot gives none rather than a nameless kind.
      {"empty slot drawn", Level("M01", "", "M03", 0), {0, 1}, {{0, 100}, {0, 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScriptedRandom random(c.draws);
    EXPECT_EQ(c.level.GetRandomWithRate(random), c.result) << c.what;
    EXPECT_EQ(random.asked, c.asked) << c.what;
    EXPECT_TRUE(random.Spent()) << c.what;
  }
}

TEST(RandomWithRate, SharesMatchTheTargetRate) {
  // Targets M02 and Combo at rate 40: 60 % M02, 40 % none.
  engine::SeededRandom random(11);
  LevelModel level = Level("M02", "Combo", "", 40);
  int m02 = 0, none = 0;
  const int n = 20000;
  // The conditional selects one of the two counters itself, not a copy, so the increment reaches
  // the chosen variable.
  for (int i = 0; i < n; ++i) (level.GetRandomWithRate(random) ? m02 : none)++;
  // With 20000 trials the standard deviation of the share is about 0.0035, so 0.02 leaves wide
  // room, and the fixed seed makes the outcome repeatable.
  EXPECT_NEAR(double(m02) / n, 0.6, 0.02);
  EXPECT_NEAR(double(none) / n, 0.4, 0.02);
}

TEST(RandomNonTarget, DrawsAnIndexIntoTheNonTargetKinds) {
  struct Case {
    const char* what;
    LevelModel level;
    int draw;
    int size;
    std::string result;
  };
  // The draw indexes what remains after the targets are taken out, in the original order: without
  // M01 and M03, index 1 is M04. Repeated kinds are kept, so M02 listed twice fills two of the
  // three places and is twice as likely as M03.
  const std::vector<Case> cases = {
      {"targets skipped", Level("M01", "M03", "", 0), 1, 2, "M04"},
      {"first non-target", Level("M01", "M03", "", 0), 0, 2, "M02"},
      {"Combo is no kind to skip", Level("M02", "Combo", "", 0), 2, 3, "M04"},
      {"repeated kinds stay repeated", Level("M01", "", "", 0, {"M01", "M02", "M02", "M03"}), 1, 3, "M02"},
      {"repeated kinds stay repeated, last", Level("M01", "", "", 0, {"M01", "M02", "M02", "M03"}), 2, 3, "M03"},
      {"all three targets", Level("M04", "M01", "M02", 0), 0, 1, "M03"},
  };
  for (const Case& c : cases) {
    ScriptedRandom random({c.draw});
    EXPECT_EQ(c.level.GetRandomNonTarget(random), c.result) << c.what;
    EXPECT_EQ(random.asked, (Draws{{0, c.size}})) << c.what;
  }
}

TEST(RandomBonus, DrawsAnIndexIntoTheBonusKinds) {
  LevelModel level = Level("M01", "", "", 0);
  level.bonus.monster = std::vector<std::string>{"M01", "M02", "M01"};
  ScriptedRandom random({1, 2});
  EXPECT_EQ(level.GetRandomBonus(random), "M02");
  EXPECT_EQ(level.GetRandomBonus(random), "M01");
  EXPECT_EQ(random.asked, (Draws{{0, 3}, {0, 3}}));
}

// Each picker must notice an empty choice before asking for a number, since a range of size zero
// has no valid draw.
TEST(Pickers, NothingToDrawFromGivesTheNeutralResultWithoutADraw) {
  platform::CapturedLog log;
  ScriptedRandom random; // any draw would throw

  LevelModel allTargets = Level("M01", "M02", "", 0, {"M01", "M02", "M01"});
  EXPECT_EQ(allTargets.GetRandomNonTarget(random, &log), "");
  EXPECT_EQ(Level("M01", "", "", 0, {}).GetRandomNonTarget(random, &log), "");

  LevelModel noBonus = Level("M01", "", "", 0);
  EXPECT_EQ(noBonus.GetRandomBonus(random, &log), "");
  noBonus.bonus.monster = std::vector<std::string>{};
  EXPECT_EQ(noBonus.GetRandomBonus(random, &log), "");

  DataManager data;
  EXPECT_EQ(data.RedeemStep(random, &log), 0);

  EXPECT_TRUE(random.asked.empty());
  auto lines = log.All();
  // One error for each call above: two for non-targets, two for bonus kinds and one for the gift.
  // The first of them must name the level so that the broken record can be found.
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_TRUE(line.error) << line.text;
  EXPECT_NE(lines[0].text.find("Level 7"), std::string::npos);
}

TEST(Pickers, ADrawOutsideItsRangeNeverIndexesOutOfBounds) {
  // A faulty random source must not turn into an out-of-bounds read.
  LevelModel level = Level("M01", "", "", 0);
  level.bonus.monster = std::vector<std::string>{"M01", "M02"};
  // The results are those of the nearest valid index: 5 in a list of two gives index 1, -1 gives
  // index 0, and 9 in two gift sizes gives index 1, which is 15.
  ScriptedRandom random({5, -1, 9});
  EXPECT_EQ(level.GetRandomBonus(random), "M02");
  EXPECT_EQ(level.GetRandomNonTarget(random), "M02");
  DataManager data;
  data.config.gift = {10, 15};
  EXPECT_EQ(data.RedeemStep(random), 15);
}

TEST(RedeemStep, OneDrawIntoTheGiftSizes) {
  DataManager data;
  data.config.gift = {10, 15, 20, 30};
  ScriptedRandom random({2, 0});
  EXPECT_EQ(data.RedeemStep(random), 20);
  EXPECT_EQ(data.RedeemStep(random), 10);
  EXPECT_EQ(random.asked, (Draws{{0, 4}, {0, 4}}));
}

} // namespace
} // namespace pondle
