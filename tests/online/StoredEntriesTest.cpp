// What the online client keeps on the device is read as input from outside: an entry that does not read is set
// aside with one error line and the game goes on with the nearest sound behaviour, against a real server and
// against answers no server should give.
#include "headless/Simulator.h"
#include "online/ClientEntries.h"
#include "online/ServerGameServices.h"
#include "online/ServerProcess.h"
#include "online/StepOnline.h"
#include "platform/memory/CapturedLog.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include "services/PlayServiceController.h"
#include "services/TempDir.h"
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pondle;
using nlohmann::json;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The error lines that hold `phrase`.
int ErrorLinesWith(const std::vector<platform::CapturedLog::Line>& lines, const std::string& phrase) {
  int n = 0;
  for (const auto& line : lines) n += line.error && line.text.find(phrase) != std::string::npos;
  return n;
}

class StoredEntriesWithAServer : public ::testing::Test {
protected:
  void SetUp() override {
    if (test::ServerProcess::Binary().empty()) GTEST_SKIP() << "this build has no pondle-server";
    server = std::make_unique<test::ServerProcess>(dir.path + "/server.sqlite");
    ASSERT_TRUE(server->Start()) << server->Log();
  }

  std::unique_ptr<headless::Simulator> Launch(const std::string& device) {
    headless::SimOptions options;
    options.services = server->Url();
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.dataDir = dir.path + "/" + device;
    options.scene = "Menu";
    return std::make_unique<headless::Simulator>(options);
  }

  // Steps until `done` holds of the services' view; false after `frames` frames, not counting those in which
  // a finished game is queued on the server (test::StepOnline).
  static bool StepUntil(headless::Simulator& sim, const std::function<bool(const json&)>& done, int frames = 600) {
    return test::StepOnline(
        sim, [&](const json& s) { return done(s["services"]); }, frames);
  }

  test::TempDir dir;
  std::unique_ptr<test::ServerProcess> server;
};

// Each entry once stopped the game at every launch or kept the player from signing in: now each is set aside, the
// player signs in, and the game runs on.
TEST_F(StoredEntriesWithAServer, EntriesThatOnceStoppedTheGameAreSetAsideAndThePlayerSignsIn) {
  struct Case {
    const char* key;
    std::string text;
    const char* said; // in the one error line about it
    std::function<void(const std::string& online, const json& view)> after;
  };
  auto savesSettled = [](const json& v) { return v["online"]["pendingSaves"] == 0 && !v["save"].is_null(); };
  const std::vector<Case> cases = {
      // a commit waiting to go without its bytes: dropped with its reason, and the record opens from the server
      {"outbox.saves", R"({"tervik.pondle":{}})", "cannot be sent",
       [](const std::string&, const json& view) { EXPECT_EQ(view["online"]["pendingSaves"], 0); }},
      {"outbox.saves", R"({"tervik.pondle":"x"})", "cannot be sent",
       [](const std::string&, const json& view) { EXPECT_EQ(view["online"]["pendingSaves"], 0); }},
      // a device key that is no text: a new key, and the line says how the old player comes back
      {"device", std::string("abcdefghijklmnop\xff"), "transfer code",
       [](const std::string& online, const json& view) {
         EXPECT_TRUE(online::IsDeviceKey(ReadFile(online + "/device")));
         EXPECT_TRUE(view["online"]["player"].is_number_integer()) << view.dump();
       }},
      // a kept daily game whose flags are not true or false: dropped, and today's is asked for again
      {"daily",
       json{{"day", "2026-12-26"},
            {"closes", "2999-01-01T00:00:00Z"},
            {"ticket", "t1"},
            {"seed", 7},
            {"played", 1},
            {"sent", false}}
           .dump(),
       "\"played\" is not true or false",
       [](const std::string& online, const json& view) {
         EXPECT_TRUE(std::filesystem::exists(online + "/daily.unreadable"));
         EXPECT_TRUE(view["online"]["daily"].is_object()) << view.dump();
         EXPECT_NE(view["online"]["daily"]["day"], "2026-12-26");
       }},
  };
  int device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.text);
    std::string name = "phone" + std::to_string(device++);
    std::string online = dir.path + "/" + name + "/online";
    std::filesystem::create_directories(online);
    std::ofstream(online + "/" + c.key, std::ios::binary) << c.text;
    auto sim = Launch(name);
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    ASSERT_TRUE(StepUntil(*sim, [](const json& v) { return v["signedIn"].get<bool>(); }));
    ASSERT_TRUE(StepUntil(*sim, savesSettled)) << sim->State()["services"].dump();
    if (std::string(c.key) == "daily") {
      ASSERT_TRUE(StepUntil(*sim, [](const json& v) { return v["online"]["daily"].is_object(); }));
    }
    sim->Step(120);
    json view = sim->State()["services"];
    EXPECT_EQ(ErrorLinesWith(sim->GetPlatform().log.All(), c.said), 1);
    c.after(online, view);
    // and the next launch finds a sound store: no line about it again
    sim.reset();
    auto again = Launch(name);
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    ASSERT_TRUE(StepUntil(*again, [](const json& v) { return v["signedIn"].get<bool>(); }));
    again->Step(60);
    EXPECT_EQ(ErrorLinesWith(again->GetPlatform().log.All(), c.said), 0);
  }
}

// A server that answers what no server of the game should: every request is answered from a table, by method and
// path; anything else gets no answer.
class TableTransport : public online::HttpTransport {
public:
  explicit TableTransport(platform::MainThreadQueue& mainThread) : mainThread_(mainThread) {}
  void Send(Request request, std::function<void(Response)> done) override {
    Response response;
    for (const auto& [start, answer] : answers)
      if ((request.method + " " + request.path).rfind(start, 0) == 0) response = answer;
    sent.push_back(request.method + " " + request.path);
    headers.push_back(request.headers);
    mainThread_.Post([done = std::move(done), response] { done(response); });
  }
  std::string BaseUrl() const override { return "http://table.invalid"; }

  std::map<std::string, Response> answers; // by "METHOD /path" prefix; the longest match is the last one
  std::vector<std::string> sent;
  std::vector<Headers> headers; // of each request sent

private:
  platform::MainThreadQueue& mainThread_;
};

class MapStore : public online::KeyValueStore {
public:
  explicit MapStore(std::map<std::string, std::string>& values) : values_(values) {}
  std::optional<std::string> Get(const std::string& key) override {
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  bool Set(const std::string& key, const std::string& value) override {
    values_[key] = value;
    return true;
  }
  void Remove(const std::string& key) override { values_.erase(key); }

private:
  std::map<std::string, std::string>& values_;
};

struct Client {
  explicit Client(std::map<std::string, std::string> stored = {}) : values(std::move(stored)) {
    clock.Set(638'000'000'000'000'000);
    auto table = std::make_unique<TableTransport>(mainThread);
    transport = table.get();
    services = std::make_unique<online::ServerGameServices>(std::move(table), std::make_unique<MapStore>(values),
                                                            mainThread, clock, log, [] { return 12345u; });
    services->Initialise({false, true});
  }
  void Pump(int times = 400) {
    for (int i = 0; i < times; ++i) mainThread.Pump();
  }
  // Everything a game asks of the services over a session.
  void Play() {
    services->Authenticate([](bool) {});
    Pump();
    services->OpenSavedGame("tervik.pondle", [this](auto status, int handle) {
      if (status == platform::GameServices::Status::Ok) services->CommitSavedGame(handle, {1, 2, 3}, 60'000, {});
    });
    services->SubmitRun(R"({"ticket":"t1"})");
    services->Daily();
    services->RefreshDaily();
    services->ShowLeaderboards();
    services->TakeIssuedGame("");
    services->StartDaily("", [](auto, std::string) {});
    Pump();
    services->View("tervik.pondle");
  }

  std::map<std::string, std::string> values;
  platform::MainThreadQueue mainThread;
  platform::ManualClock clock;
  platform::CapturedLog log;
  TableTransport* transport;
  std::unique_ptr<online::ServerGameServices> services;
};

using Response = online::HttpTransport::Response;
const std::string SignedIn = R"({"token":"tok","player":1,"name":"P"})";

// Each entry of the wrong shape, member by member: one error line names it, a copy is kept aside, and a session
// over it neither throws nor stops signing in.
TEST(StoredEntries, EachEntryOfTheWrongShapeIsSetAsideWithOneLineAndTheSessionGoesOn) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"player", R"({"id":"one","name":7})"},
      {"player", "[]"},
      {"saves", R"({"tervik.pondle":{"version":-1,"bytes":"AAE=","playedMs":"x"}})"},
      {"saves", R"({"tervik.pondle":{"bytes":"***"}})"},
      {"outbox.saves", R"({"tervik.pondle":{"base":"0","bytes":"AAE=","playedMs":1e300}})"},
      {"outbox.saves", R"({"tervik.pondle":{"bytes":5}})"},
      {"outbox.runs", R"([1,{"a":2},"{}"])"},
      {"outbox.runs", R"({"not":"a list"})"},
      {"reports", R"({"score_ranking":[{"score":"1","time":2},{"score":3}],"level_ranking":7})"},
      {"lastrun", "not json"},
      {"tickets",
       R"([{"ticket":"a b","seed":1},{"ticket":"t","seed":18446744073709551615},7,{"ticket":"t","seed":1,"documents":3}])"},
      {"daily", R"({"day":"2026-12-26","closes":"2999-01-01T00:00:00Z","ticket":"t","seed":1,"sent":"no"})"},
      {"daily", R"({"day":"2026-12-26","closes":"2999-01-01T00:00:00Z","ticket":"t","seed":1,"rank":"1","why":2})"},
      {"daily", R"({"day":"2026-12-26","closes":"2999-01-01T00:00:00Z","ticket":"t","seed":1,"documents":[]})"},
  };
  for (const auto& [key, text] : entries) {
    SCOPED_TRACE(key + " = " + text);
    Client client(std::map<std::string, std::string>{{key, text}});
    client.transport->answers = {{"POST /v1/players", {201, SignedIn}}};
    client.Play();
    EXPECT_TRUE(client.services->IsAuthenticated());
    EXPECT_EQ(ErrorLinesWith(client.log.All(), "stored entry " + key + " is unreadable"), 1);
    EXPECT_EQ(client.values[key + ".unreadable"], text);
    client.Play(); // a second session over what was mended says nothing more
    EXPECT_EQ(ErrorLinesWith(client.log.All(), "stored entry " + key + " is unreadable"), 1);
  }
}

// What still reads in a mended entry is used: the sound commit of two goes out, the readable ticket starts a game.
TEST(StoredEntries, WhatStillReadsInAMendedEntryIsKept) {
  Client client(std::map<std::string, std::string>{
      {"outbox.saves", R"({"a":{},"tervik.pondle":{"base":3,"bytes":"AAE=","playedMs":120000}})"},
      {"tickets", R"([{"ticket":"bad one","seed":1},{"ticket":"good","seed":9}])"}});
  client.transport->answers = {{"POST /v1/players", {201, SignedIn}}, {"PUT /v1/saves/", {200, R"({"version":4})"}}};
  EXPECT_EQ(client.services->TakeIssuedGame("")->ticket, "good");
  client.services->Authenticate([](bool) {});
  client.Pump();
  std::vector<std::string> saves;
  for (const std::string& sent : client.transport->sent)
    if (sent.rfind("PUT ", 0) == 0) saves.push_back(sent);
  EXPECT_EQ(saves, std::vector<std::string>{"PUT /v1/saves/tervik.pondle"});
  EXPECT_EQ(client.services->View("tervik.pondle")["online"]["pendingSaves"], 0);
}

// A finished game goes out with the headers that name it; once the server queued it, it is asked for by its id alone.
TEST(StoredEntries, AFinishedGameGoesOutNamedAndIsAskedForByItsIdAlone) {
  Client client;
  client.services->runUploadHeaders = [](const std::string& text) {
    return online::HttpTransport::Headers{{"Name-Of-Text", text}};
  };
  client.transport->answers = {{"POST /v1/players", {201, SignedIn}},
                               {"POST /v1/runs", {202, R"({"run":"abc123"})", 1}},
                               {"GET /v1/runs/", {200, R"({"ranked":true})"}}};
  client.services->Authenticate([](bool) {});
  client.Pump();
  client.services->SubmitRun(R"({"ticket":"t1"})");
  client.Pump();
  std::vector<std::pair<std::string, online::HttpTransport::Headers>> runs;
  for (std::size_t i = 0; i < client.transport->sent.size(); ++i)
    if (client.transport->sent[i].find("/v1/runs") != std::string::npos)
      runs.emplace_back(client.transport->sent[i], client.transport->headers[i]);
  const decltype(runs) expected = {{"POST /v1/runs", {{"Name-Of-Text", R"({"ticket":"t1"})"}}},
                                   {"GET /v1/runs/abc123", {}}};
  EXPECT_EQ(runs, expected);
}

// Answers of every route that no server of the game gives: the session goes on, signed in, and nothing is kept
// from an answer that does not read.
TEST(StoredEntries, AnswersThatDoNotReadChangeNothingKept) {
  const std::vector<Response> answers = {
      {200, "not json"},
      {200, "[]"},
      {200, R"({"token":7,"player":{"x":1},"name":[],"version":"1","bytes":5,"entries":{},"me":[],"day":3,
                "ticket":"a b","seed":-1,"ranked":"yes","daily":7,"code":1,"expires":2})"},
      {201, R"({"ticket":"t","seed":4294967296})"},
      {-7, "{}"},
      {99999, "{}"},
      {429, "{}", -5},
      {503, "{}", 2'000'000'000},
  };
  for (const Response& answer : answers) {
    SCOPED_TRACE(std::to_string(answer.status) + " " + answer.body);
    Client client;
    // Sign-in answers as a server would; everything after it answers this.
    client.transport->answers = {{"GET ", answer},
                                 {"POST /v1/games", answer},
                                 {"POST /v1/runs", answer},
                                 {"PUT ", answer},
                                 {"POST /v1/players", {201, SignedIn}}};
    client.Play();
    client.services->RequestTransferCode([](std::string, std::string, std::string) {});
    client.services->ChooseName("N", [](std::string, std::string) {});
    client.Pump();
    EXPECT_TRUE(client.services->IsAuthenticated());
    EXPECT_EQ(client.values.count("tickets") ? json::parse(client.values["tickets"]).size() : 0u, 0u);
    EXPECT_EQ(client.services->Daily().state, platform::GameServices::DailyEntry::State::None);
  }
}

// A server whose answers have a head a megabyte long (a status line that long overflowed the stack of the HTTP
// library the client used): each reads as no answer, and the player plays on offline.
TEST(StoredEntries, AnAnswerWhoseHeadIsPastTheBoundReadsAsNoAnswer) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<int> asked{0};
  std::thread server([&] {
    for (;;) {
      int connection = accept(listener, nullptr, nullptr);
      if (connection < 0) return; // the listener was shut: the test is over
      ++asked;
      char request[8192];
      recv(connection, request, sizeof request, 0);
      std::string answer = "HTTP/1.1 200 O" + std::string(1 << 20, 'K') + "\r\nContent-Length: 2\r\n\r\n{}";
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(connection);
    }
  });
  {
    headless::SimOptions options;
    options.services = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.scene = "Menu";
    headless::Simulator sim(options);
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    for (int i = 0; i < 200 && !sim.State()["services"]["signedIn"].get<bool>(); ++i) sim.Step(1);
    json view = sim.State()["services"];
    EXPECT_TRUE(view["signedIn"].get<bool>()) << view.dump(); // offline, as with no answer
    EXPECT_FALSE(view["online"]["reachable"].get<bool>());
    EXPECT_GT(asked.load(), 0); // the sign-in was sent
  }
  shutdown(listener, SHUT_RDWR);
  close(listener);
  server.join();
}

TEST(StoredEntries, RetryAfterIsSecondsFromNoneToAnHour) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"120", 120},
      {" 7 ", 7},
      {"", 0},
      {"-5", 0},
      {"1e3", 0},
      {"3600", 3600},
      {"3601", 3600},
      {"99999999999999999999999", 3600},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 0},
      {"12abc", 0},
  };
  for (const auto& [header, seconds] : cases) EXPECT_EQ(online::RetryAfterSeconds(header), seconds) << header;
}

TEST(StoredEntries, ADeviceKeyIsUrlSafeBase64OfAReasonableLength) {
  EXPECT_TRUE(online::IsDeviceKey("abcdefghijklmnop"));
  EXPECT_TRUE(online::IsDeviceKey("ABCxyz0189-_ABCxyz0189-_ABCxyz01"));
  for (const std::string& bad :
       {std::string("short"), std::string("abcdefghijklmnop\xff"), std::string("abcdefgh ijklmnop"),
        std::string("abcdefghijklmnop+/="), std::string(129, 'a'), std::string("abcdefgh\0ijklmnop", 17)})
    EXPECT_FALSE(online::IsDeviceKey(bad)) << bad;
}

} // namespace
