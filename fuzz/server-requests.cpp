// Requests to the game's server, driven through its API without sockets: any method, path, query, token and
// body. Whatever comes in, the answer is one of the statuses the API names, with a JSON body, and no request
// ever ends in an internal error (an exception the handlers did not expect).
#include "Api.h"
#include "ConfigDocuments.h"
#include "OpenStorage.h"
#include "ReplayVerifier.h"
#include "VerifyPool.h"
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

using namespace pondle::server;

namespace {

struct Server {
  Server() {
    char dir[] = "/tmp/pondle-fuzz-server.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    directory = dir;
    std::string error;
    if (!documents.Load(std::string(PONDLE_SOURCE_DIR) + "/content", error)) std::abort();
    for (const char* s :
         {"rate_per_address=1e12", "burst_per_address=1e12", "rate_per_token=1e12", "burst_per_token=1e12",
          "rate_signin_per_address=1e12", "burst_signin_per_address=1e12", "sqlite_synchronous_full=0",
          "verify_workers=1", "verify_queue=4", "new_players_per_address_hour=1e12"})
      if (!settings.Set(s, error)) std::abort();
    storage = OpenStorage("sqlite:" + directory + "/fuzz.db", settings);
    api = std::make_unique<Api>(
        *storage, verifier, documents, settings, std::vector<std::string>{"http://127.0.0.1:8000"},
        [] { return std::int64_t(1798000000000); }, [](const std::string&) {});
    api->RememberServedDocuments();
    pool = std::make_unique<VerifyPool>(
        1, [this](std::int64_t most) { return api->VerifyNext(most); }, std::chrono::milliseconds(50));
    api->OnQueued([this] { pool->Nudge(); });
    Request signIn{"POST",
                   "/v1/players",
                   {},
                   "",
                   "",
                   "127.0.0.1",
                   R"({"device":"fuzz-device-Zk3q9TmxR2vLp8Wn4sYb7H","name":"F"})"};
    token = nlohmann::json::parse(api->Handle(signIn).body)["token"];
    // Something to read back: a save and the documents are there from the start.
    Request save{"PUT",
                 "/v1/saves/game",
                 {},
                 "Bearer " + token,
                 "",
                 "127.0.0.1",
                 R"({"baseVersion":0,"bytes":"AAEC","playedMinutes":1})"};
    api->Handle(save);
  }
  ~Server() {
    pool.reset(); // its worker plays through the Api
    std::filesystem::remove_all(directory);
  }

  std::string directory;
  Settings settings;
  ConfigDocuments documents;
  ReplayVerifier verifier;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Api> api;
  std::unique_ptr<VerifyPool> pool;
  std::string token;
};

Server& TheServer() {
  static Server server;
  return server;
}

} // namespace

// Input: a selector byte (method, route, token), then "path suffix\nquery\nbody".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& server = TheServer();
  if (size == 0) return 0;
  static const char* const Methods[] = {"GET", "PUT", "POST", "OPTIONS", "DELETE"};
  static const char* const Routes[] = {"/v1/players",       "/v1/saves/",  "/v1/runs",
                                       "/v1/leaderboards/", "/v1/config/", "/"};
  std::uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t first = rest.find('\n');
  std::size_t second = first == std::string::npos ? std::string::npos : rest.find('\n', first + 1);

  Request request;
  // The low five bits pick the method and the route, the high three the token and the origin.
  request.method = Methods[(selector & 0x1F) % 5];
  request.path = std::string(Routes[(selector & 0x1F) / 5 % 6]) + rest.substr(0, first);
  if (first != std::string::npos) {
    std::string query = rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    for (std::size_t start = 0; start <= query.size();) {
      std::size_t amp = query.find('&', start);
      std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      std::size_t eq = pair.find('=');
      request.query[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  if (second != std::string::npos) request.body = rest.substr(second + 1);
  if (selector & 0x80)
    request.authorization = "Bearer " + server.token;
  else if (selector & 0x40)
    request.authorization = rest.substr(0, first);
  request.origin = (selector & 0x20) ? "http://127.0.0.1:8000" : "";
  request.remoteAddress = "127.0.0.1";

  Response response = server.api->Handle(request);
  switch (response.status) {
  case 200:
  case 201:
  case 204:
  case 400:
  case 401:
  case 403:
  case 404:
  case 409:
  case 413:
  case 422:
  case 429:
  case 503:
    break;
  default:
    std::abort(); // 500: an exception no handler expected
  }
  if (response.status != 204 && !(request.path.rfind("/v1/config/", 0) == 0 && response.status == 200)) {
    nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    if (!body.is_object()) std::abort();
    if (response.status >= 400 && !body.contains("error")) std::abort();
  }
  return 0;
}
