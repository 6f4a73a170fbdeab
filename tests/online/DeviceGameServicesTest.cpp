// The device's own game services over a key-value store: what the browser stored still reads, an entry that
// does not read is kept aside before anything overwrites it, and a store that refuses the copy is not written.
#include "online/DeviceGameServices.h"
#include "platform/memory/CapturedLog.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace pondle;
using nlohmann::json;

namespace {

struct Entries {
  std::map<std::string, std::string> values;
  std::set<std::string> refused; // keys whose writes the store refuses
};

// A store in memory, shared with the test so it can look at what was written.
class MemoryStore : public online::KeyValueStore {
public:
  explicit MemoryStore(Entries& entries) : entries_(entries) {}
  std::optional<std::string> Get(const std::string& key) override {
    auto it = entries_.values.find(key);
    return it == entries_.values.end() ? std::nullopt : std::optional(it->second);
  }
  bool Set(const std::string& key, const std::string& value) override {
    if (entries_.refused.count(key)) return false;
    entries_.values[key] = value;
    return true;
  }
  void Remove(const std::string& key) override { entries_.values.erase(key); }
  std::string Where(const std::string& key) const override { return "memory:" + key; }

private:
  Entries& entries_;
};

class DeviceServices : public ::testing::Test {
protected:
  std::unique_ptr<online::DeviceGameServices> Open() {
    auto services =
        std::make_unique<online::DeviceGameServices>(std::make_unique<MemoryStore>(entries), queue, clock, log);
    services->Initialise({.savedGames = true});
    return services;
  }
  bool LogSays(const std::string& text) {
    for (const auto& line : log.All())
      if (line.error && line.text.find(text) != std::string::npos) return true;
    return false;
  }
  Entries entries;
  platform::MainThreadQueue queue;
  platform::ManualClock clock;
  platform::CapturedLog log;
};

TEST_F(DeviceServices, AnEntryTheBrowserStoredReadsBack) {
  // {"lastReward":7} in base64, as the page has stored it under pondle.services
  entries.values["services"] =
      R"({"profile":true,"saves":{"tervik.pondle":{"bytes":"eyJsYXN0UmV3YXJkIjo3fQ==","modified":5,"playedMs":120000}},)"
      R"("boards":{"score_ranking":[{"score":40,"time":3},{"score":90,"time":4}]}})";
  auto services = Open();
  json view = services->View("tervik.pondle");
  EXPECT_EQ(view["save"]["bytes"], R"({"lastReward":7})");
  EXPECT_EQ(view["save"]["playedMinutes"], 2);
  auto boards = services->BestScores(5);
  ASSERT_EQ(boards.size(), 1u);
  ASSERT_EQ(boards[0].scores.size(), 2u);
  EXPECT_EQ(boards[0].scores[0].score, 90);
  std::vector<std::uint8_t> read;
  services->Authenticate(nullptr);
  services->OpenSavedGame("tervik.pondle", [&](platform::GameServices::Status, int handle) {
    services->ReadSavedGame(handle,
                            [&](platform::GameServices::Status, std::vector<std::uint8_t> bytes) { read = bytes; });
  });
  for (int i = 0; i < 4; ++i) queue.Pump();
  EXPECT_EQ(std::string(read.begin(), read.end()), R"({"lastReward":7})");
  for (const auto& line : log.All()) EXPECT_FALSE(line.error) << line.text;
  // The reports move to an entry of their own, so the saved games do not share their fate.
  EXPECT_EQ(json::parse(entries.values["services.boards"])["score_ranking"].size(), 2u);
  EXPECT_FALSE(json::parse(entries.values["services"]).contains("boards"));
}

TEST_F(DeviceServices, ReportsMovedOutOfTheServicesEntryAreMergedOnce) {
  // A stop between the two writes of the move leaves the reports in both entries; an older page may also have
  // added one to the services entry since.
  entries.values["services"] = R"({"profile":true,"saves":{},"boards":{"score_ranking":[{"score":40,"time":3},)"
                               R"({"score":90,"time":4},{"score":15,"time":9}]}})";
  entries.values["services.boards"] = R"({"score_ranking":[{"score":40,"time":3},{"score":90,"time":4}]})";
  auto services = Open();
  auto reports = services->Reports();
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].scores.size(), 3u);
  EXPECT_EQ(reports[0].scores[2].score, 15);
  services.reset();
  auto again = Open();
  EXPECT_EQ(again->Reports()[0].scores.size(), 3u);
}

TEST_F(DeviceServices, AFullBoardKeepsItsBestAndItsNewestReports) {
  auto services = Open();
  services->Authenticate(nullptr);
  queue.Pump();
  // the best games first, then many poorer ones, the last of them today's
  const int best = int(online::DeviceGameServices::KeptBest), reports = 350;
  for (int i = 0; i < reports; ++i) {
    services->ReportScore(i < best ? 1000 + i : i, "score_ranking", nullptr);
    queue.Pump();
    clock.AdvanceSeconds(60);
  }
  auto kept = services->Reports()[0].scores;
  ASSERT_EQ(kept.size(), online::DeviceGameServices::KeptReports);
  EXPECT_EQ(kept.front().score, 1000); // the best are all there
  EXPECT_EQ(kept[std::size_t(best - 1)].score, 1000 + best - 1);
  EXPECT_EQ(kept[std::size_t(best)].score, reports - int(kept.size()) + best); // then the newest, in order
  EXPECT_EQ(kept.back().score, reports - 1);
  // and a new best stays
  services->ReportScore(5000, "score_ranking", nullptr);
  queue.Pump();
  EXPECT_EQ(services->BestScores(1)[0].scores[0].score, 5000);
}

TEST_F(DeviceServices, AnEntryThatDoesNotReadIsKeptAsideBeforeAnythingOverwritesIt) {
  for (const char* text :
       {R"({"saves":{"a":{"bytes":"not base64"}},"boa)", "[1,2]", R"({"saves":{"a":{"bytes":"","playedMs":"long"}}})",
        R"({"boards":{"score_ranking":[{"score":4,"time":"today"}]}})", R"({"saves":7})"}) {
    SCOPED_TRACE(text);
    entries = {};
    entries.values["services"] = text;
    auto services = Open();
    EXPECT_EQ(entries.values["services.unreadable"], text);
    EXPECT_TRUE(LogSays("memory:services.unreadable"));
    bool reported = false;
    services->Authenticate(nullptr);
    services->ReportScore(12, "score_ranking", [&](bool ok) { reported = ok; });
    for (int i = 0; i < 3; ++i) queue.Pump();
    EXPECT_TRUE(reported);
    EXPECT_EQ(entries.values["services.unreadable"], text); // the copy stays as it was
  }
  // a second unreadable entry does not replace the first copy
  entries.values["services"] = "{cut";
  clock.Set(clock.NowTicks() + 1);
  auto again = Open();
  EXPECT_EQ(entries.values["services.unreadable"], R"({"saves":7})");
  EXPECT_EQ(entries.values["services.unreadable." + std::to_string(clock.NowTicks())], "{cut");
}

TEST_F(DeviceServices, AStoreThatRefusesTheCopyIsNotWrittenAtAll) {
  entries.values["services"] = "{cut";
  entries.refused = {"services.unreadable"};
  auto services = Open();
  EXPECT_TRUE(LogSays("nothing is stored in this session"));
  bool reported = true;
  services->Authenticate(nullptr);
  services->ReportScore(12, "score_ranking", [&](bool ok) { reported = ok; });
  for (int i = 0; i < 3; ++i) queue.Pump();
  EXPECT_FALSE(reported);
  EXPECT_EQ(entries.values["services"], "{cut");
}

} // namespace
