/*
 * Checks how parsed documents become the records the game looks up, from single loads into a local
 * DataManager to LoadDocuments, which fetches all five by key through a callback. LoadDocuments
 * fills the one instance behind DataManager::GetInstance, so its results outlive a test; tests
 * that read them load the documents first. Problems are observed through a CapturedLog, and many
 * checks count its lines to show that nothing else was reported.
 */
#include "data/DataManager.h"
#include "data/Documents.h"
#include "data/JsonHelper.h"
#include "data/SampleDocuments.h"
#include "platform/memory/CapturedLog.h"
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

namespace pondle {
namespace {

using namespace pondle::testing;

// A data manager holding the sample documents.
class SampleData : public ::testing::Test {
protected:
  // Loads from text into this test's own manager, leaving the shared instance alone. The empty log
  // at the end shows that the samples parse without complaint, so a later failure is not due to
  // them.
  void SetUp() override {
    platform::CapturedLog log;
    data.LoadLevels(JsonHelper::FromJson<LevelModel>(kLevelDoc, log));
    std::string error;
    data.LoadConfig(*JsonHelper::TryObjectFromJson<ConfigModel>(kConfigDoc, error));
    data.LoadMonsters(JsonHelper::FromJson<MonsterConfigModel>(kMonsterDoc, log));
    data.LoadPaths(JsonHelper::FromJson<WalkingPaths>(kPathDoc, log));
    data.LoadObstacles(JsonHelper::FromJson<ObstacleModel>(kObstacleDoc, log));
    ASSERT_TRUE(log.All().empty());
  }
  DataManager data;
};

// Uses a local object because the shared instance may already hold documents from another test.
TEST(DataManagerFresh, StartsEmpty) {
  DataManager data;
  EXPECT_EQ(data.PathCount(), 0);
  EXPECT_TRUE(data.FindPaths(0).empty());
  EXPECT_EQ(data.GetLevel(1), nullptr);
  EXPECT_EQ(data.gameData, nullptr);
  EXPECT_FLOAT_EQ(data.speedFactor, 1.0f);
  EXPECT_EQ(data.extraStep, 0);
  EXPECT_EQ(data.config.column, 0);
  EXPECT_TRUE(data.config.gift.empty());
}

// Repeated lookups return the same record, so a change made through one result is seen through the
// others. A level or layout that doesn't exist gives null.
TEST_F(SampleData, LookupsShareTheLoadedRecords) {
  auto level = data.GetLevel(2);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->level, 2);
  EXPECT_EQ(data.GetLevel(2), level); // the same instance, not a copy
  EXPECT_EQ(data.GetLevel(3), nullptr);
  EXPECT_EQ(data.GetLevel(0), nullptr);

  auto m03 = data.GetMonster("M03");
  EXPECT_EQ(m03->id, "M03");
  EXPECT_EQ(data.GetMonster("M03"), m03);

  auto layout = data.GetObstacleMap(*level);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->id, 1);
  EXPECT_EQ(data.GetObstacleMap(*data.GetLevel(1)), nullptr); // map 0 names no layout
}

// An unknown kind gives a default record rather than null, so callers need no null check; the
// missing id tells it from a loaded one. Each call makes a new record, so changing one can't
// affect the next.
TEST_F(SampleData, UnknownKindGetsAFreshDefaultRecordEachTime) {
  auto a = data.GetMonster("X09");
  auto b = data.GetMonster("X09");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_FALSE(a->id.has_value());
  EXPECT_FLOAT_EQ(a->speed, 8.0f);
}

TEST_F(SampleData, BonusMonsterByStepsLacking) {
  // Pairs of steps lacking and expected reward, placed on both sides of each limit: up to 29 gives
  // 20, 30 to 49 gives 35, and 50 or more gives 50. Negative input falls in the lowest band.
  const std::vector<std::pair<int, int>> cases = {{-5, 20}, {0, 20}, {29, 20}, {30, 35}, {49, 35}, {50, 50}, {900, 50}};
  for (auto [step, reward] : cases) EXPECT_EQ(data.GetBonusMonster(step)->step_reward, reward) << step;
  EXPECT_EQ(data.GetBonusMonster(29)->id, "R01");
  EXPECT_EQ(data.GetBonusMonster(30)->id, "R02");
  EXPECT_EQ(data.GetBonusMonster(50)->id, "R03");

  // Only R01 is loaded now, but 35 steps still select R02. The result is a default record with no
  // reward, not the nearest bonus monster that exists.
  platform::CapturedLog log;
  data.LoadMonsters(JsonHelper::FromJson<MonsterConfigModel>(R"({"data": [{"id": "R01", "step_reward": 20}]})", log));
  auto missing = data.GetBonusMonster(35);
  EXPECT_FALSE(missing->id.has_value());
  EXPECT_EQ(missing->step_reward, 0);
}

// With two routes the valid indexes are 0 and 1; 2 and -1 give an empty list instead of failing.
TEST_F(SampleData, RoutesAndSteps) {
  EXPECT_EQ(data.PathCount(), 2);
  EXPECT_EQ(data.FindPaths(0), (std::vector<Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_TRUE(data.FindPaths(2).empty());
  EXPECT_TRUE(data.FindPaths(-1).empty());
  // The list is the caller's own.
  auto route = data.FindPaths(1);
  route.clear();
  EXPECT_EQ(data.FindPaths(1).size(), 4u);

  data.extraStep = 15;
  EXPECT_EQ(data.StartStep(), 65);

  data.ApplyBonusSpeed();
  EXPECT_FLOAT_EQ(data.speedFactor, 1.5f);
  data.ResetBonusSpeed();
  EXPECT_FLOAT_EQ(data.speedFactor, 1.0f);

  // gameData is null until DefaultData creates it. The value passed in comes back unchanged and is
  // far beyond the 32-bit range, so lastReward must stay a 64-bit field.
  data.DefaultData(638396640000000000);
  ASSERT_NE(data.gameData, nullptr);
  EXPECT_EQ(data.gameData->lastReward, 638396640000000000);
}

// A second load drops what the first one held: level 1 of the samples is gone. Within one document
// the first record with a number wins, so level 5 keeps thorn_count 1, and the repeat is logged
// once.
TEST_F(SampleData, LoadingAgainReplacesAndRepeatedKeysKeepTheFirst) {
  platform::CapturedLog log;
  data.LoadLevels(JsonHelper::FromJson<LevelModel>(
                      R"({"data": [{"level": 5, "thorn_count": 1}, {"level": 5, "thorn_count": 2}]})", log),
                  &log);
  EXPECT_EQ(data.GetLevel(1), nullptr);
  ASSERT_NE(data.GetLevel(5), nullptr);
  EXPECT_EQ(data.GetLevel(5)->thorn_count, 1);
  // An empty model clears the routes; it is the way to unload them.
  data.LoadPaths({});
  EXPECT_EQ(data.PathCount(), 0);
  auto lines = log.All();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("repeated level number 5"), std::string::npos);
}

TEST(DataManagerInstance, CreatedOnceWhenTwoThreadsAskTogether) {
  // Each round races a fresh pair of threads to the accessor; whichever wins, both see the same object.
  for (int round = 0; round < 20; ++round) {
    DataManager* seen[2] = {nullptr, nullptr};
    std::atomic<int> ready{0};
    // Each thread counts itself in and spins until both have arrived, so the two calls to
    // GetInstance come as close together as possible.
    auto ask = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      seen[i] = &DataManager::GetInstance();
    };
    std::thread worker(ask, 0);
    ask(1);
    // The join must come before the comparison: it makes the worker's write to seen[0] visible to
    // this thread.
    worker.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &DataManager::GetInstance());
  }
}

// The callback records each key, so the test fixes the order of requests as well as the result.
// The map sorts its keys alphabetically, so the order seen comes from LoadDocuments.
TEST(LoadDocuments, LoadsAllFiveInOrder) {
  std::vector<std::string> asked;
  const std::map<std::string, std::string> docs = {{"config", kConfigDoc},
                                                   {"level", kLevelDoc},
                                                   {"monster", kMonsterDoc},
                                                   {"path", kPathDoc},
                                                   {"obstacle", kObstacleDoc}};
  platform::CapturedLog log;
  DocumentsResult result = LoadDocuments(
      [&](const std::string& key) {
        asked.push_back(key);
        return docs.at(key);
      },
      log);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.failedKey.empty());
  EXPECT_EQ(asked, (std::vector<std::string>{"level", "config", "monster", "path", "obstacle"}));
  EXPECT_TRUE(log.All().empty());
  DataManager& data = DataManager::GetInstance();
  EXPECT_EQ(data.config.column, 6);
  EXPECT_NE(data.GetLevel(2), nullptr);
  EXPECT_EQ(data.GetMonster("A01")->break_time, 1.0f);
  EXPECT_EQ(data.PathCount(), 2);
  EXPECT_NE(data.GetObstacleMap(*data.GetLevel(2)), nullptr);
}

// Breaks one document at a time and expects one log line, the failed key in the result, and the
// other four documents loaded as usual.
TEST(LoadDocuments, ABrokenDocumentLoadsEmptyAndIsNamed) {
  struct Case {
    std::string key;
    std::string text;
  };
  // In turn: text that isn't JSON, an array where an object belongs, a missing data list, text
  // where a number belongs, and an array where a record belongs. The last is valid JSON padded
  // with spaces to 12 bytes over the limit, so only its size can be at fault.
  const std::vector<Case> cases = {{"level", "not json"},
                                   {"config", "[]"},
                                   {"monster", R"({"items": []})"},
                                   {"path", R"({"data": [{"path": [{"x": "1"}]}]})"},
                                   {"obstacle", R"({"data": [[]]})"},
                                   {"monster", R"({"data": []})" + std::string(MaxDocumentBytes, ' ')}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> docs = {{"config", kConfigDoc},
                                               {"level", kLevelDoc},
                                               {"monster", kMonsterDoc},
                                               {"path", kPathDoc},
                                               {"obstacle", kObstacleDoc}};
    docs[c.key] = c.text;
    platform::CapturedLog log;
    DocumentsResult result = LoadDocuments([&](const std::string& key) { return docs.at(key); }, log);
    EXPECT_FALSE(result.ok) << c.key;
    EXPECT_EQ(result.failedKey, c.key);
    EXPECT_FALSE(result.error.empty()) << c.key;
    auto lines = log.All();
    ASSERT_EQ(lines.size(), 1u) << c.key;
    EXPECT_NE(lines[0].text.find("\"" + c.key + "\""), std::string::npos) << lines[0].text;

    // Each line compares two conditions, so it checks both ways: the broken document must be empty
    // and the others must not be. As the instance is shared by all cases, this also shows that a
    // document that failed in one case is filled again in the next.
    DataManager& data = DataManager::GetInstance();
    EXPECT_EQ(data.GetLevel(1) == nullptr, c.key == "level");
    EXPECT_EQ(data.config.column == 0, c.key == "config");
    EXPECT_EQ(data.GetMonster("M01")->id.has_value(), c.key != "monster");
    EXPECT_EQ(data.PathCount() == 0, c.key == "path");
    // Built by hand because the loaded levels are themselves missing when "level" is the broken
    // document.
    LevelModel level2;
    level2.map = 1;
    EXPECT_EQ(data.GetObstacleMap(level2) == nullptr, c.key == "obstacle");
  }
}

// These documents parse, so the result is ok, yet each breaks rules that later random draws rely
// on. Level 1 lists "X" beside its target, so it breaks only the name rule; level 2 has nothing
// but its target and also an empty bonus list.
TEST(LoadDocuments, RulesTheGameDrawsOnAreCheckedOnceAtLoad) {
  platform::CapturedLog log;
  std::map<std::string, std::string> docs = {
      {"config", R"({"column": 6, "gift": []})"},
      {"level", R"({"data": [{"level": 1, "monster_type": ["M01", "X"], "achivement": {"first": "M01"}},
                             {"level": 2, "monster_type": ["M01"], "achivement": {"first": "M01"},
                              "bonus": {"monster": []}}]})"},
      {"monster", R"({"data": [{"id": "M01"}, {"id": "M01"}]})"},
      {"path", R"({"data": []})"},
      {"obstacle", R"({"data": [{"id": 1, "paths": [{"type": ""}]}, {"id": 1}]})"}};
  DocumentsResult result = LoadDocuments([&](const std::string& key) { return docs.at(key); }, log);
  EXPECT_TRUE(result.ok); // they parse; the game runs on with neutral draws
  std::vector<std::string> texts;
  for (const auto& line : log.All()) {
    EXPECT_TRUE(line.error);
    texts.push_back(line.text);
  }
  auto has = [&](const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
  };
  EXPECT_TRUE(has("level 1 monster_type: kind name \"X\""));
  EXPECT_TRUE(has("level 2: monster_type holds no kind that is not a target"));
  EXPECT_TRUE(has("level 2: bonus.monster is empty"));
  EXPECT_TRUE(has("\"config\": gift is empty"));
  EXPECT_TRUE(has("\"monster\": repeated id \"M01\""));
  EXPECT_TRUE(has("\"obstacle\": layout 1 type: kind name \"\""));
  EXPECT_TRUE(has("\"obstacle\": repeated layout id 1"));
  // Seven rules are broken and seven lines logged, so no problem is reported twice and nothing
  // else is.
  EXPECT_EQ(texts.size(), 7u);
}

// An exception from the source must not escape LoadDocuments; it counts as a failure of that key.
// Config gets the full sample because an empty gift list would add a second log line.
TEST(LoadDocuments, AThrowingSourceIsABrokenDocument) {
  platform::CapturedLog log;
  DocumentsResult result = LoadDocuments(
      [](const std::string& key) -> std::string {
        if (key == "monster") throw std::runtime_error("gone");
        return key == "config" ? kConfigDoc : R"({"data": []})";
      },
      log);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedKey, "monster");
  ASSERT_EQ(log.All().size(), 1u);
}

} // namespace
} // namespace pondle

namespace pondle {
namespace {

// A file that can't be opened gives an empty string, which then shows up as a broken document
// under its key.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds the shipped content to the same load rules as the samples, and is skipped where the source
// tree has no content directory.
TEST(LoadDocuments, ServedDocumentsLoadWithoutErrors) {
  const std::string dir = std::string(PONDLE_SOURCE_DIR) + "/content/";
  if (!std::ifstream(dir + "config.json")) GTEST_SKIP() << "no content directory";
  platform::CapturedLog log;
  DocumentsResult result = LoadDocuments([&](const std::string& key) { return ReadFile(dir + key + ".json"); }, log);
  EXPECT_TRUE(result.ok) << result.failedKey << ": " << result.error;
  // Every logged line becomes its own failure, so one run shows all the problems in the content.
  for (const auto& line : log.All()) ADD_FAILURE() << line.text;
  DataManager& data = DataManager::GetInstance();
  EXPECT_NE(data.GetLevel(1), nullptr);
  EXPECT_GT(data.PathCount(), 0);
  EXPECT_FALSE(data.config.gift.empty());
}

} // namespace
} // namespace pondle
