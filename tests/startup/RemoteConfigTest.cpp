#include "data/DocumentFetch.h"
#include "data/Documents.h"
#include "headless/DirectoryDocuments.h"
#include "headless/HttpDocuments.h"
#include "platform/memory/CapturedLog.h"
#include "startup/ContentServer.h"
#include "startup/SimDriver.h"
#include <arpa/inet.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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
    if (!GetParam()) return std::make_unique<WorkerRemoteConfig>(DirectoryDocuments(kFixtures), &log);
    server = std::make_unique<fixtures::ContentServer>(kFixtures);
    return std::make_unique<WorkerRemoteConfig>(HttpDocuments(server->BaseUrl()), &log);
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
  for (const std::string& key : DocumentKeys()) EXPECT_TRUE(Parses(config->GetString(key))) << key;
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

// A document that never ends (a server streaming forever, a file linked to a device) is read no further than the
// documents' bound, where loading refuses it as too large, instead of the process running out of memory.
TEST_P(RemoteConfigKinds, AnEndlessDocumentIsReadOnlyToTheBound) {
  std::unique_ptr<WorkerRemoteConfig> config;
  fixtures::TempDir dir;
  if (GetParam()) {
    server = std::make_unique<fixtures::ContentServer>(kFixtures, "level");
    config = std::make_unique<WorkerRemoteConfig>(HttpDocuments(server->BaseUrl()), &log);
  } else {
    dir.CopyFixtures();
    std::filesystem::remove(dir.Path() + "/level.json");
    std::filesystem::create_symlink("/dev/zero", dir.Path() + "/level.json");
    config = std::make_unique<WorkerRemoteConfig>(DirectoryDocuments(dir.Path()), &log);
  }
  ASSERT_TRUE(RunChain(*config).fetched);
  EXPECT_EQ(config->GetString("level").size(), MaxDocumentBytes + 1);
  EXPECT_TRUE(Parses(config->GetString("obstacle"))); // the documents after it are still read
}

// Answers from a documents server that no HTTP reader should try to parse whole: a status line or a header line a
// megabyte long (one such line overflowed the stack of the parser the fetch used). The fetch fails with its error
// line; the process goes on.
TEST(HttpDocuments, AHeadPastTheBoundFailsTheFetchWithoutBeingParsed) {
  for (const std::string& head : {"HTTP/1.1 200 O" + std::string(1 << 20, 'K') + "\r\n",
                                  "HTTP/1.1 200 OK\r\nX-Long: " + std::string(1 << 20, 'x') + "\r\n"}) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([&] {
      int connection = accept(listener, nullptr, nullptr);
      char request[4096];
      recv(connection, request, sizeof request, 0);
      std::string answer = head + "Content-Length: 2\r\n\r\n{}";
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(connection);
    });
    std::map<std::string, std::string> texts;
    std::string error;
    bool ok = HttpDocuments("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), 2)(texts, error);
    server.join();
    close(listener);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("header limit"), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(DirectoryAndHttp, RemoteConfigKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Http" : "Directory"; });

// Start-up calls into the configuration from its completions on the worker, and the configuration may be destroyed
// meanwhile (a simulator that ends during start-up): the completion running then calls into a whole object, and
// what it asks for is dropped. The tsan stage runs this.
TEST(RemoteConfigLifetime, DestroyedWhileACompletionCallsIntoIt) {
  std::promise<void> inCompletion, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> activated{false};
  auto config = std::make_unique<WorkerRemoteConfig>(DirectoryDocuments(kFixtures), nullptr);
  platform::RemoteConfig* asStartUpSeesIt = config.get();
  config->Fetch(0, [&](bool) {
    inCompletion.set_value();
    released.wait();
    asStartUpSeesIt->Activate([&](bool) { activated = true; });
  });
  inCompletion.get_future().wait();
  // Let the completion go on only once the destruction has begun.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  config.reset(); // returns once the worker has finished the completion
  releaser.join();
  EXPECT_FALSE(activated);
}

TEST(HttpDocuments, AFailedFetchKeepsTheValuesOfTheLastGoodOne) {
  fixtures::ContentServer server(kFixtures);
  platform::CapturedLog log;
  WorkerRemoteConfig config(HttpDocuments(server.BaseUrl() + "/"), &log);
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

TEST(HttpDocuments, NoServerTimesOutAsAFailedFetch) {
  std::string base;
  {
    fixtures::ContentServer gone(kFixtures); // a port that was free a moment ago and is closed now
    base = gone.BaseUrl();
  }
  WorkerRemoteConfig config(HttpDocuments(base, 0.5), nullptr);
  EXPECT_FALSE(RunChain(config).fetched);
}
