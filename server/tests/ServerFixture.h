#pragma once
#include "Api.h"
#include "ConfigDocuments.h"
#include "Crypto.h"
#include "FakeRunVerifier.h"
#include "OpenStorage.h"
#include "VerifyPool.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>

namespace pondle::server::testing {

using nlohmann::json;

// A database of its own for one test: a SQLite file in a temporary directory, or a schema of its own on
// the PostgreSQL server that PONDLE_TEST_POSTGRES names (those tests are skipped when it is unset).
// "ENGINE+redis" adds a rank index with keys of its own on the Redis that PONDLE_TEST_REDIS names.
class TestDatabase {
public:
  explicit TestDatabase(std::string engine) {
    std::string name = "t" + crypto::Sha256Hex(crypto::RandomBytes(16)).substr(0, 16);
    if (std::size_t plus = engine.find("+redis"); plus != std::string::npos) {
      engine = engine.substr(0, plus);
      const char* redis = std::getenv("PONDLE_TEST_REDIS");
      if (!redis || !*redis) return;
      ranks = redis;
      ranksPrefix = name;
    }
    if (engine == "sqlite") {
      dir_ = std::filesystem::temp_directory_path() / ("pondle-server-" + name);
      std::filesystem::create_directories(dir_);
      url = "sqlite:" + (dir_ / "pondle.db").string();
      return;
    }
    const char* server = std::getenv("PONDLE_TEST_POSTGRES");
    if (!server || !*server) return;
    server_ = server;
    schema_ = name;
    Exec("CREATE SCHEMA " + schema_); // a generated name of hex digits, never outside input
    url = server_ + (server_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  }
  ~TestDatabase() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    if (!schema_.empty()) Exec("DROP SCHEMA " + schema_ + " CASCADE");
  }
  bool Available() const { return !url.empty(); }
  std::filesystem::path Directory() const { return dir_; }

  // Runs SQL on the test's database behind the server's back.
  void Execute(const std::string& text) {
    if (schema_.empty()) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
      char* error = nullptr;
      EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
      sqlite3_free(error);
      sqlite3_close(db);
    } else {
      Exec("SET search_path TO " + schema_ + "; " + text);
    }
  }

  std::string url;
  std::string ranks, ranksPrefix; // the rank index, when the test has one

private:
  void Exec(const std::string& text) {
    PGconn* c = PQconnectdb(server_.c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, text.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
  }
  std::filesystem::path dir_;
  std::string server_, schema_;
};

// One Api over a real engine, with the fake game, the project's own documents and a clock the test moves.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // The pool's workers are woken by each upload; no test waits for a poll (one needs its own pool).
    settings.verify_poll_ms = 3600 * 1000;
    database = std::make_unique<TestDatabase>(GetParam());
    if (!database->Available()) GTEST_SKIP() << "PONDLE_TEST_POSTGRES or PONDLE_TEST_REDIS is not set";
    std::string error;
    ASSERT_TRUE(documents.Load(std::string(PONDLE_SOURCE_DIR) + "/content", error)) << error;
    Start();
  }

  // (Re)builds the server over the same database, as a restart would.
  void Start() {
    pool.reset();
    api.reset();
    storage.reset();
    storage = OpenStorage(database->url, settings, database->ranks, database->ranksPrefix);
    api = std::make_unique<Api>(
        *storage, *activeVerifier, documents, settings, origins, [this] { return now.load(); },
        [this](const std::string& line) {
          std::lock_guard lock(logMutex);
          log.push_back(line);
        });
    api->RememberServedDocuments();
    api->FillLookalikeKeys();
    pool = std::make_unique<VerifyPool>(
        std::size_t(settings.verify_workers), [this](std::int64_t most) { return api->VerifyNext(most); },
        std::chrono::milliseconds(settings.verify_poll_ms));
    api->OnQueued([this] { pool->Nudge(); });
    pool->WaitIdle(); // their first look at the queue is over before the test counts anything
  }

  void TearDown() override {
    verifier.Release();
    pool.reset();
    api.reset();
    storage.reset();
  }

  Response Call(const std::string& method, const std::string& target, const std::string& body = "",
                const std::string& token = "", const std::string& address = "127.0.0.1") {
    Request r;
    r.method = method;
    std::size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) {
      std::string rest = target.substr(q + 1);
      for (std::size_t start = 0; start <= rest.size();) {
        std::size_t amp = rest.find('&', start);
        std::string pair = rest.substr(start, amp - start);
        std::size_t eq = pair.find('=');
        r.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
    if (!token.empty()) r.authorization = "Bearer " + token;
    r.remoteAddress = address;
    r.body = body;
    Response answer = api->Handle(r);
    // An upload is answered at once (202) and played by the pool: the call waits for its answer, as a
    // client asking for it would, woken by each upload the workers answer.
    if (method == "POST" && r.path == "/v1/runs" && answer.status == 202 && waitForRuns)
      return WaitForRun(Body(answer)["run"].get<std::string>());
    return answer;
  }

  // The answer of a queued upload once the workers have given it (a generous bound against a hang only).
  Response WaitForRun(const std::string& id) {
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
      std::uint64_t seen = pool->Answered();
      Response answer = api->AnswerOfUpload(id);
      if (answer.status != 202 || std::chrono::steady_clock::now() > giveUp) return answer;
      pool->Nudge(); // a worker whose look failed (a storage time-out) looks again
      pool->WaitAnswered(seen, std::chrono::seconds(1));
    }
  }

  static json Body(const Response& r) { return json::parse(r.body); }

  struct Player {
    std::int64_t id;
    std::string token;
  };
  // A strong device key (43 URL-safe base64 characters) standing for a test's device label.
  static std::string Key(const std::string& label) {
    std::string hex = crypto::Sha256Hex(label), bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::string key = crypto::Base64Encode(bytes);
    for (char& c : key) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return key.substr(0, key.find('='));
  }
  Player SignIn(const std::string& device, const std::string& name = "") {
    json body{{"device", Key(device)}};
    if (!name.empty()) body["name"] = name;
    Response r = Call("POST", "/v1/players", body.dump());
    EXPECT_TRUE(r.status == 200 || r.status == 201) << r.body;
    json j = Body(r);
    return {j["player"].get<std::int64_t>(), j["token"].get<std::string>()};
  }

  // A server-issued game for the player; the replay then carries its ticket and seed.
  json Ticketed(json replay, const Player& player, const json& request = json::object()) {
    Response r = Call("POST", "/v1/games", request.dump(), player.token);
    EXPECT_EQ(r.status, 201) << r.body;
    json ticket = Body(r);
    replay["ticket"] = ticket["ticket"];
    replay["seed"] = ticket["seed"];
    return replay;
  }

  // A fake replay against the served documents, recording `score` and `level`.
  json Replay(int score, int level, int seed) {
    json docs = json::object();
    for (const auto& [key, text] : documents.All()) docs[key] = json::parse(text);
    return json{{"documents", docs},
                {"seed", seed},
                {"inputs", json::array({seed})},
                {"ticks", 600},
                {"result", {{"score", score}, {"level", level}, {"steps", 10}, {"ticks", 600}}}};
  }

  Settings settings;
  std::vector<std::string> origins{"http://127.0.0.1:8000"};
  std::atomic<std::int64_t> now = 1798000000000; // 2026-12-23 in milliseconds
  bool waitForRuns = true;                       // Call waits for an upload's answer (false: gives the 202)
  std::mutex logMutex;
  std::vector<std::string> log;
  std::unique_ptr<TestDatabase> database;
  ConfigDocuments documents;
  FakeRunVerifier verifier;
  RunVerifier* activeVerifier = &verifier; // the game itself in the tests of real replays
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Api> api;
  std::unique_ptr<VerifyPool> pool;
};

// The value of one series in a rendered metrics page; -1 when it is missing.
inline double Series(const std::string& page, const std::string& series) {
  std::size_t at = page.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + series.size() + 2));
}

inline std::string EngineName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '+', '_');
  return name;
}

} // namespace pondle::server::testing
