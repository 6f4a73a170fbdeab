/*
 * Covers reading JSON documents into records and writing them back. List documents keep their
 * records in an array under "data", while the config is a single object read by its own pair of
 * calls. The Try forms hand back an optional and an error text; FromJson instead takes a log and
 * gives an empty list on failure. The tests go from good samples through absent members and broken
 * input to writing, and use an empty log as proof that nothing was reported on the way.
 */
#include "data/JsonHelper.h"
#include "data/ConfigModel.h"
#include "data/LevelModel.h"
#include "data/MonsterConfigModel.h"
#include "data/ObstacleModel.h"
#include "data/SampleDocuments.h"
#include "data/WalkingPaths.h"
#include "platform/memory/CapturedLog.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pondle {
namespace {

using namespace pondle::testing;

// One log serves the four list documents and is checked once at the end, so an error in any of
// them fails the test. Sizes are asserted before indexing, because a failed ASSERT leaves the test
// before an element that does not exist is touched.
TEST(JsonReading, SampleDocumentsReadIntoTheirRecords) {
  platform::CapturedLog log;
  std::string error;
  auto config = JsonHelper::TryObjectFromJson<ConfigModel>(kConfigDoc, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->android_version, "1.2.0");
  EXPECT_EQ(config->column, 6);
  EXPECT_EQ(config->row, 7);
  EXPECT_EQ(config->initial_step, 50);
  EXPECT_FLOAT_EQ(config->bonus_speed, 1.5f);
  EXPECT_FLOAT_EQ(config->thorn_appear, 8.0f);
  ASSERT_EQ(config->combo.size(), 4u);
  EXPECT_EQ(config->combo[3].max, 99);
  EXPECT_EQ(config->combo[3].label, "Amazing");
  EXPECT_EQ(config->gift, (std::vector<int>{10, 15, 20, 30}));

  auto levels = JsonHelper::FromJson<LevelModel>(kLevelDoc, log);
  ASSERT_EQ(levels.size(), 2u);
  // The first sample level has a bonus time but no monster list, so the list must stay unset while
  // the time is still read.
  EXPECT_FALSE(levels[0].bonus.monster.has_value());
  EXPECT_EQ(levels[0].bonus.time, 30);
  EXPECT_EQ(levels[1].bonus.monster, (std::vector<std::string>{"M01", "M02"}));
  EXPECT_EQ(levels[1].disturb, (std::vector<std::string>{"A01"}));
  EXPECT_EQ(levels[1].achivement.second, "Combo");
  EXPECT_EQ(levels[1].achivement.second_count, 2);
  EXPECT_TRUE(levels[1].next_bonus);
  EXPECT_EQ(levels[1].thorn_count, 2);

  auto monsters = JsonHelper::FromJson<MonsterConfigModel>(kMonsterDoc, log);
  ASSERT_EQ(monsters.size(), 8u);
  EXPECT_EQ(monsters[2].id, "M03");
  EXPECT_FLOAT_EQ(monsters[2].appear_time, 12.0f);

  auto paths = JsonHelper::FromJson<WalkingPaths>(kPathDoc, log);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].path, (std::vector<Point>{{2, 0}, {2, 1}, {2, 2}, {2, 3}}));

  auto obstacles = JsonHelper::FromJson<ObstacleModel>(kObstacleDoc, log);
  ASSERT_EQ(obstacles.size(), 1u);
  ASSERT_EQ(obstacles[0].paths.size(), 2u);
  EXPECT_EQ(obstacles[0].paths[1].type, "Ob03");
  EXPECT_FALSE(obstacles[0].paths[1].isWalkingPath);
  EXPECT_EQ(obstacles[0].paths[1].y, 4);
  EXPECT_TRUE(log.All().empty());
}

// Missing and null members both count as absent and unknown members are skipped, all without an
// error line. This is more lenient than a member of the wrong type, which rejects the whole
// document.
TEST(JsonReading, AbsentMembersKeepTheirDefaults) {
  platform::CapturedLog log;
  auto levels = JsonHelper::FromJson<LevelModel>(
      R"({"data": [{}, {"bonus": {}}, {"bonus": {"monster": []}}, {"bonus": null, "level": null, "extra": [1]}]})",
      log);
  ASSERT_EQ(levels.size(), 4u);
  const LevelModel& bare = levels[0];
  EXPECT_EQ(bare.level, 0);
  EXPECT_FALSE(bare.next_bonus);
  EXPECT_TRUE(bare.monster_type.empty());
  EXPECT_TRUE(bare.disturb.empty());
  EXPECT_TRUE(bare.achivement.first.empty());
  EXPECT_EQ(bare.achivement.third_count, 0);
  EXPECT_EQ(bare.bonus.time, 0);
  // Absent list: no bonus stage. Present but empty: a bonus stage, from a broken document.
  EXPECT_FALSE(bare.HasBonus());
  // The bonus object alone does not make a bonus stage; only the presence of its monster list
  // does. The last level, with a null bonus, must behave like one that has no bonus member.
  EXPECT_FALSE(levels[1].HasBonus());
  ASSERT_TRUE(levels[2].HasBonus());
  EXPECT_TRUE(levels[2].bonus.monster->empty());
  EXPECT_FALSE(levels[3].HasBonus());

  std::string error;
  // The config has no "data" wrapper, so an empty object is already a complete document and yields
  // a record of defaults.
  auto config = JsonHelper::TryObjectFromJson<ConfigModel>("{}", error);
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->android_version.empty());
  EXPECT_TRUE(config->combo.empty());
  EXPECT_TRUE(config->gift.empty());
  EXPECT_FLOAT_EQ(config->bonus_speed, 0.0f);

  // A document record always has a kind name, empty when absent; only the default record has none.
  auto monsters = JsonHelper::FromJson<MonsterConfigModel>(R"({"data": [{"speed": 2.5}]})", log);
  ASSERT_EQ(monsters.size(), 1u);
  EXPECT_EQ(monsters[0].id, std::optional<std::string>(""));
  EXPECT_FLOAT_EQ(monsters[0].speed, 2.5f);
  EXPECT_FLOAT_EQ(monsters[0].break_time, 0.0f);
  EXPECT_TRUE(log.All().empty());
}

// Float members accept whole numbers, and int members accept a number written with a zero
// fraction: 5.0 becomes 5. A real fraction such as 1.5 is refused, as the table of broken texts
// shows.
TEST(JsonReading, NumbersWithAndWithoutFraction) {
  platform::CapturedLog log;
  auto monsters = JsonHelper::FromJson<MonsterConfigModel>(
      R"({"data": [{"id": "M01", "speed": 8, "score": 5.0, "break_time": 2.75, "step_reward": -3}]})", log);
  ASSERT_EQ(monsters.size(), 1u);
  EXPECT_FLOAT_EQ(monsters[0].speed, 8.0f);
  EXPECT_EQ(monsters[0].score, 5);
  EXPECT_FLOAT_EQ(monsters[0].break_time, 2.75f);
  EXPECT_EQ(monsters[0].step_reward, -3);
}

// One bad value anywhere discards the whole list; no partial result is returned. The error line
// names the place by member and zero-based index, so data[0].monster_type[1] is the second kind of
// the first level.
TEST(JsonReading, BrokenTextGivesNoRecordsAndOneErrorLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* mentions; // part of the error line
  };
  // Rows run from text that does not parse, through a wrong wrapper, to wrong values deeper inside
  // a record. 3000000000 is a whole number but exceeds 2147483647, the largest 32-bit int, so it
  // must be refused rather than wrapped around.
  const std::vector<Case> cases = {
      {"empty text", "", "not valid JSON"},
      {"not JSON", "level one", "not valid JSON"},
      {"cut short", R"({"data": [{"level": 1)", "not valid JSON"},
      {"wrapper is an array", R"([{"level": 1}])", "expected an object"},
      {"no data", R"({"levels": [{"level": 1}]})", "\"data\""},
      {"data is null", R"({"data": null})", "\"data\""},
      {"data is an object", R"({"data": {"level": 1}})", "data: expected an array"},
      {"array where a record is", R"({"data": [[1, 2]]})", "data[0]: expected an object"},
      {"record where an array is", R"({"data": [{"monster_type": {"a": "M01"}}]})", "data[0].monster_type"},
      {"text where an int is", R"({"data": [{"level": "1"}]})", "data[0].level: expected a 32-bit whole number"},
      {"fraction where an int is", R"({"data": [{"level": 1.5}]})", "data[0].level"},
      {"int out of range", R"({"data": [{"level": 3000000000}]})", "data[0].level"},
      {"int where a text is", R"({"data": [{"monster_type": ["M01", 2]}]})",
       "data[0].monster_type[1]: expected a text"},
      {"number where a bool is", R"({"data": [{"next_bonus": 1}]})", "data[0].next_bonus: expected true or false"},
      {"array where a nested record is", R"({"data": [{"bonus": []}]})", "data[0].bonus: expected an object"},
      {"bonus list of numbers", R"({"data": [{"bonus": {"monster": [1]}}]})", "data[0].bonus.monster[0]"},
      {"bonus list is a text", R"({"data": [{"bonus": {"monster": "M01"}}]})", "data[0].bonus.monster"},
  };
  for (const Case& c : cases) {
    platform::CapturedLog log;
    auto levels = JsonHelper::FromJson<LevelModel>(c.text, log);
    EXPECT_TRUE(levels.empty()) << c.what;
    auto lines = log.All();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_TRUE(lines[0].error) << c.what;
    // Looks for a fragment only, so the rest of the wording can change without touching this
    // table.
    EXPECT_NE(lines[0].text.find(c.mentions), std::string::npos) << c.what << ": " << lines[0].text;
  }
}

TEST(JsonReading, BrokenRecordsOfTheOtherDocuments) {
  struct Case {
    const char* what;
    std::string text;
    // A plain function pointer lets one table hold readers for different record types. The lambdas
    // below convert to it because they capture nothing; a capture would break the conversion.
    bool (*read)(const std::string&, std::string&);
  };
  auto asConfig = [](const std::string& t, std::string& e) {
    return JsonHelper::TryObjectFromJson<ConfigModel>(t, e).has_value();
  };
  auto asPaths = [](const std::string& t, std::string& e) {
    return JsonHelper::TryFromJson<WalkingPaths>(t, e).has_value();
  };
  auto asObstacles = [](const std::string& t, std::string& e) {
    return JsonHelper::TryFromJson<ObstacleModel>(t, e).has_value();
  };
  auto asMonsters = [](const std::string& t, std::string& e) {
    return JsonHelper::TryFromJson<MonsterConfigModel>(t, e).has_value();
  };
  // 1e300 is a valid double but far above the float maximum of about 3.4e38, so it has to be
  // rejected when narrowed instead of turning into infinity.
  const std::vector<Case> cases = {
      {"config is an array", R"([{"column": 6}])", asConfig},
      {"config gift of texts", R"({"gift": ["10"]})", asConfig},
      {"config combo band is a number", R"({"combo": [2]})", asConfig},
      {"config float out of range", R"({"bonus_speed": 1e300})", asConfig},
      {"config text not JSON", R"(column=6)", asConfig},
      {"point is an array", R"({"data": [{"path": [[0, 0]]}]})", asPaths},
      {"point coordinate is a text", R"({"data": [{"path": [{"x": "0", "y": 0}]}]})", asPaths},
      {"obstacle paths is an object", R"({"data": [{"id": 1, "paths": {}}]})", asObstacles},
      {"obstacle flag is a text", R"({"data": [{"id": 1, "paths": [{"isWalkingPath": "yes"}]}]})", asObstacles},
      {"monster id is a number", R"({"data": [{"id": 1}]})", asMonsters},
      {"monster speed is a text", R"({"data": [{"id": "M01", "speed": "fast"}]})", asMonsters},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(c.read(c.text, error)) << c.what;
    // Here the Try forms are called directly, so the reason for a failure must arrive in the error
    // text; no log is involved.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(JsonReading, DeeplyNestedTextDoesNotOverflowTheStack) {
  // Puts 200000 nested arrays where the points of a route belong. Code that used a stack frame for
  // each level could crash on this; the expected outcome is an ordinary failure with one error
  // line.
  std::string text = R"({"data": [{"path": )" + std::string(200000, '[') + std::string(200000, ']') + "}]}";
  platform::CapturedLog log;
  EXPECT_TRUE(JsonHelper::FromJson<WalkingPaths>(text, log).empty());
  EXPECT_EQ(log.All().size(), 1u);
}

// Compact output is compared as text, which fixes the member order and spacing. Indented output is
// compared after parsing, so its layout may change as long as it has line breaks and the same
// content.
TEST(JsonWriting, WrapperTextCompactAndIndented) {
  std::vector<WalkingPaths> routes(1);
  routes[0].path = {{1, 2}, {3, 4}};
  EXPECT_EQ(JsonHelper::ToJson(routes), R"({"data":[{"path":[{"x":1,"y":2},{"x":3,"y":4}]}]})");
  std::string pretty = JsonHelper::ToJson(routes, true);
  EXPECT_NE(pretty.find('\n'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(pretty), nlohmann::json::parse(JsonHelper::ToJson(routes)));

  // The default record has no id, so the member is left out instead of being written as null or as
  // an empty text. Setting speed to 0.1f checks that a float is written in its short form, not as
  // the longer digits it gets when widened to double. Float members keep a fraction even when
  // whole, as in 3.0, while int members have none.
  MonsterConfigModel m = MonsterConfigModel::ToDefault();
  m.speed = 0.1f;
  EXPECT_EQ(JsonHelper::ToJson(std::vector<MonsterConfigModel>{m}),
            R"({"data":[{"speed":0.1,"score":5,"step_reward":0,"appear_time":0.0,"break_time":3.0}]})");
}

TEST(JsonWriting, RecordsSurviveARoundTrip) {
  platform::CapturedLog log;
  auto levels = JsonHelper::FromJson<LevelModel>(kLevelDoc, log);
  auto again = JsonHelper::FromJson<LevelModel>(JsonHelper::ToJson(levels, true), log);
  ASSERT_EQ(again.size(), levels.size());
  // Compares the two written forms, so every member that gets written is covered without comparing
  // records field by field.
  EXPECT_EQ(JsonHelper::ToJson(again), JsonHelper::ToJson(levels));
  // The absent bonus list stays absent, so the level keeps having no bonus stage.
  EXPECT_FALSE(again[0].HasBonus());
  EXPECT_TRUE(again[1].HasBonus());

  // The branches compare pointers, not contents: each list element is a copy of the same pointer
  // as the named constant, so exactly one branch runs for a document.
  for (const char* doc : {kMonsterDoc, kPathDoc, kObstacleDoc}) {
    nlohmann::json original = nlohmann::json::parse(doc);
    std::string written;
    if (doc == kMonsterDoc) written = JsonHelper::ToJson(JsonHelper::FromJson<MonsterConfigModel>(doc, log));
    if (doc == kPathDoc) written = JsonHelper::ToJson(JsonHelper::FromJson<WalkingPaths>(doc, log));
    if (doc == kObstacleDoc) written = JsonHelper::ToJson(JsonHelper::FromJson<ObstacleModel>(doc, log));
    // Parsed values are compared because spacing and number form differ: the sample has speed 8,
    // the written text 8.0, and nlohmann::json treats the two numbers as equal.
    EXPECT_EQ(nlohmann::json::parse(written), original);
  }
  std::string error;
  auto config = JsonHelper::TryObjectFromJson<ConfigModel>(kConfigDoc, error);
  ASSERT_TRUE(config);
  EXPECT_EQ(nlohmann::json::parse(JsonHelper::ObjectToJson(*config)), nlohmann::json::parse(kConfigDoc));
  EXPECT_TRUE(log.All().empty());
}

} // namespace
} // namespace pondle
