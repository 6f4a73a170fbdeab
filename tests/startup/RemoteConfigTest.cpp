#include "headless/DirectoryRemoteConfig.h"
#include "headless/HttpRemoteConfig.h"
#include "platform/memory/CapturedLog.h"
#include "startup/ContentServer.h"
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

using namespace pondle;
using namespace pondle::headless;

namespace {

const std::string kFixtures = std::string(PONDLE_SOURCE_DIR) + "/tests/fixtures/startup";

struct Outcome {
  int status = -1;
  bool fetched = false;
  std::thread::id thread;
};

// Runs the dependency check, a fetch and the activation, the way start-up chains them, and waits.
Outcome RunChain(WorkerRemoteConfig& config) {
  std::promise<Outcome> done;
  config.CheckDependencies([&](int status) {
    if (status != 0) {
      done.set_value({status, false, std::this_thread::get_id()});
      return;
    }
    config.Fetch(0, [&, status](bool ok) {
      config.Activate([&, status, ok](bool) { done.set_value({status, ok, std::this_thread::get_id()}); });
    });
  });
  return done.get_future().get();
}

bool Parses(const std::string& text) { return !nlohmann::json::parse(text, nullptr, false).is_discarded(); }

// Directory and HTTP serve the same documents through the same worker and faults.
class RemoteConfigKinds : public ::testing::TestWithParam<bool> {
protected:
  std::unique_ptr<fixtures::ContentServer> server;
  platform::CapturedLog log;
  std::unique_ptr<WorkerRemoteConfig> Make() {
    if (!GetParam()) return std::make_unique<DirectoryRemoteConfig>(kFixtures, &log);
    server = std::make_unique<fixtures::ContentServer>(kFixtures);
    return std::make_unique<HttpRemoteConfig>(server->BaseUrl(), &log);
  }
};

} // namespace

TEST_P(RemoteConfigKinds, CompletesOnAWorkerWithTheFiveDocuments) {
  auto config = Make();
  EXPECT_EQ(config->GetString("config"), ""); // nothing before a fetch is activated
  Outcome outcome = RunChain(*config);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.fetched);
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  for (const std::string& key : WorkerRemoteConfig::Keys()) EXPECT_TRUE(Parses(config->GetString(key))) << key;
  EXPECT_NE(config->GetString("config").find("\"initial_step\": 50"), std::string::npos);
}

TEST_P(RemoteConfigKinds, InjectedFaults) {
  auto config = Make();
  config->SetFaults({"config-status"});
  EXPECT_EQ(RunChain(*config).status, WorkerRemoteConfig::FaultStatus);

  config->SetFaults({"config-fetch-fail"});
  Outcome failed = RunChain(*config);
  EXPECT_FALSE(failed.fetched);
  EXPECT_EQ(config->GetString("level"), ""); // a failed fetch brings nothing in

  config->SetFaults({"config-missing:monster", "config-corrupt:path"});
  EXPECT_TRUE(RunChain(*config).fetched);
  EXPECT_EQ(config->GetString("monster"), "");
  EXPECT_FALSE(config->GetString("path").empty());
  EXPECT_FALSE(Parses(config->GetString("path")));
  EXPECT_TRUE(Parses(config->GetString("obstacle")));

  config->SetFaults({});
  EXPECT_TRUE(Parses(config->GetString("monster")));
  EXPECT_TRUE(Parses(config->GetString("path")));
}

INSTANTIATE_TEST_SUITE_P(DirectoryAndHttp, RemoteConfigKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Http" : "Directory"; });

TEST(HttpRemoteConfig, AFailedFetchKeepsTheValuesOfTheLastGoodOne) {
  fixtures::ContentServer server(kFixtures);
  platform::CapturedLog log;
  HttpRemoteConfig config(server.BaseUrl() + "/", &log);
  ASSERT_TRUE(RunChain(config).fetched);
  std::string level = config.GetString("level");
  server.failing = true;
  EXPECT_FALSE(RunChain(config).fetched);
  EXPECT_EQ(config.GetString("level"), level);
  auto lines = log.All();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().error);
  EXPECT_NE(lines.back().text.find("status 500"), std::string::npos) << lines.back().text;
}

TEST(HttpRemoteConfig, NoServerTimesOutAsAFailedFetch) {
  std::string base;
  {
    fixtures::ContentServer gone(kFixtures); // a port that was free a moment ago and is closed now
    base = gone.BaseUrl();
  }
  HttpRemoteConfig config(base, nullptr, 0.5);
  EXPECT_FALSE(RunChain(config).fetched);
}

TEST(HttpRemoteConfig, SplitsBaseUrls) {
  std::string origin, prefix;
  EXPECT_TRUE(HttpRemoteConfig::SplitUrl("http://127.0.0.1:8080/a/b/", origin, prefix));
  EXPECT_EQ(origin, "http://127.0.0.1:8080");
  EXPECT_EQ(prefix, "/a/b");
  EXPECT_TRUE(HttpRemoteConfig::SplitUrl("http://host", origin, prefix));
  EXPECT_EQ(prefix, "");
  EXPECT_FALSE(HttpRemoteConfig::SplitUrl("content", origin, prefix));
  EXPECT_FALSE(HttpRemoteConfig::SplitUrl("http://", origin, prefix));
}
