// pondle-sim with --services: the game as the server's client, driven by standard-input lines, against a real
// pondle-server in this process (its HTTP layer on 127.0.0.1 over a SQLite file that lives for the whole run).
// What a player types reaches the server: the text field (type with text, clear and key), a chosen name, a
// transfer code asked for and one claimed. Every reply is one line of valid JSON, and nothing stops the game.
#include "Api.h"
#include "ConfigDocuments.h"
#include "FuzzSupport.h"
#include "HttpServer.h"
#include "OpenStorage.h"
#include "ReplayVerifier.h"
#include "SimLines.h"
#include "VerifyPool.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace pondle;
using namespace pondle::server;

namespace {

constexpr long long FrameBudget = 1500;

struct Server {
  Server() {
    const std::string& dir = fuzz::ScratchDirectory("sim-services");
    std::string error;
    if (!documents.Load(std::string(PONDLE_SOURCE_DIR) + "/content", error)) std::abort();
    for (const char* s : {"rate_per_address=1e12", "burst_per_address=1e12", "rate_per_token=1e12",
                          "burst_per_token=1e12", "rate_signin_per_address=1e12", "burst_signin_per_address=1e12",
                          "rate_claim_per_address=1e12", "burst_claim_per_address=1e12", "sqlite_synchronous_full=0",
                          "verify_workers=1", "verify_queue=4", "new_players_per_address_hour=1e12"})
      if (!settings.Set(s, error)) {
        std::fprintf(stderr, "sim-services: the setting %s: %s\n", s, error.c_str()); // a setting renamed or gone
        std::abort();
      }
    storage = OpenStorage("sqlite:" + dir + "/fuzz.db", settings);
    api = std::make_unique<Api>(*storage, verifier, documents, settings, std::vector<std::string>{}, Api::SystemMillis,
                                [](const std::string&) {});
    api->RememberServedDocuments();
    pool = std::make_unique<VerifyPool>(
        1, [this](std::int64_t most) { return api->VerifyNext(most); }, std::chrono::milliseconds(50));
    api->OnQueued([this] { pool->Nudge(); });
    http = std::make_unique<HttpServer>(*api, settings);
    port = http->Bind("127.0.0.1", 0);
    if (port <= 0) std::abort();
    std::thread([this] { http->Serve(); }).detach(); // serves for the whole run
  }

  Settings settings;
  ConfigDocuments documents;
  ReplayVerifier verifier;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<VerifyPool> pool;
  std::unique_ptr<Api> api;
  std::unique_ptr<HttpServer> http;
  int port = 0;
};

// How far the scene list of the first byte reaches.
const char* const Scenes[] = {"Menu", "", "GamePlay"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server& server = *new Server; // never destroyed: its serving thread runs until the process ends
  fuzz::ByteReader input(data, size);
  headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  options.services = "http://127.0.0.1:" + std::to_string(server.port);
  std::uint8_t first = input.Byte();
  options.scene = Scenes[first % 3];
  options.seed = first / 3u;
  headless::Simulator sim(options);
  fuzz::RunSimLines(sim, input.Rest(), FrameBudget);
  if (!sim.Stopped().empty()) std::abort(); // no input may leave a fault at every frame
  return 0;
}
