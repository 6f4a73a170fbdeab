// The online client (the game services backed by the game's server) over what it keeps on the device and what
// the server answers: any text under any of its store keys, any status, Retry-After and body for any request,
// and a session of the calls the game makes, across two launches over the same store. Nothing may throw or stop;
// what the client leaves in its store reads back sound, and its view is JSON.
//
// Input, three parts split by lines "--":
//   the store: lines KEY=VALUE (VALUE with \n for a line break, \\ for a backslash)
//   the answers, one a line, in the order requests are made: STATUS RETRY-AFTER BODY (then no answer at all)
//   the session: one letter a call (see Session below)
#include "FuzzSupport.h"
#include "app/RunUploadHeaders.h"
#include "online/ClientEntries.h"
#include "online/ServerGameServices.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pondle;
using nlohmann::json;

namespace {

using Response = online::HttpTransport::Response;

class ScriptedTransport : public online::HttpTransport {
public:
  ScriptedTransport(platform::MainThreadQueue& mainThread, std::deque<Response>& answers)
      : mainThread_(mainThread), answers_(answers) {}
  void Send(Request request, std::function<void(Response)> done) override {
    // What goes out must be what a server can read: JSON bodies, paths under /v1/.
    if (request.path.rfind("/v1/", 0) != 0) std::abort();
    if (!request.body.empty() && request.path != "/v1/runs" && json::parse(request.body, nullptr, false).is_discarded())
      std::abort();
    // Headers name an upload in 64 hex digits each, whatever text the store held.
    for (const auto& [name, value] : request.headers)
      if (request.path != "/v1/runs" || value.size() != 64 ||
          value.find_first_not_of("0123456789abcdef") != std::string::npos)
        std::abort();
    Response response;
    if (!answers_.empty()) {
      response = answers_.front();
      answers_.pop_front();
    }
    mainThread_.Post([done = std::move(done), response] { done(response); });
  }
  std::string BaseUrl() const override { return "http://fuzz.invalid"; }

private:
  platform::MainThreadQueue& mainThread_;
  std::deque<Response>& answers_;
};

class MapStore : public online::KeyValueStore {
public:
  explicit MapStore(std::map<std::string, std::string>& values) : values_(values) {}
  std::optional<std::string> Get(const std::string& key) override {
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  bool Set(const std::string& key, const std::string& value) override {
    if (values_.size() > 200 || value.size() > (1 << 20)) return false; // a full store
    values_[key] = value;
    return true;
  }
  void Remove(const std::string& key) override { values_.erase(key); }

private:
  std::map<std::string, std::string>& values_;
};

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

Response ReadAnswer(const std::string& line) {
  Response response;
  char* end = nullptr;
  long long status = std::strtoll(line.c_str(), &end, 10);
  response.status = int(std::max(-100000LL, std::min(status, 100000LL)));
  std::string rest = end ? std::string(end) : std::string();
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  std::size_t space = rest.find(' ');
  response.retryAfterSeconds = online::RetryAfterSeconds(rest.substr(0, space));
  if (!rest.empty() && rest[0] == '-') response.retryAfterSeconds = -7; // a transport that hands on anything
  response.body = space == std::string::npos ? std::string() : Unescape(rest.substr(space + 1));
  return response;
}

// Every entry the client left must read back as sound: what it wrote itself, and what it mended.
void CheckStore(const std::map<std::string, std::string>& values) {
  static const std::map<std::string, json> Kinds = {{"player", json::object()},       {"saves", json::object()},
                                                    {"outbox.saves", json::object()}, {"outbox.runs", json::array()},
                                                    {"reports", json::object()},      {"tickets", json::array()},
                                                    {"daily", json::object()}};
  for (const auto& [key, kind] : Kinds) {
    auto it = values.find(key);
    if (it == values.end()) continue;
    json value = json::parse(it->second, nullptr, false);
    if (value.is_discarded() || value.type() != kind.type()) std::abort();
    if (!online::CheckClientEntry(key, value).problem.empty()) std::abort();
  }
  auto device = values.find("device");
  if (device != values.end() && !online::IsDeviceKey(device->second)) std::abort();
}

struct Launch {
  Launch(std::map<std::string, std::string>& values, std::deque<Response>& answers, platform::ManualClock& clock,
         fuzz::CountingLog& log) {
    services = std::make_unique<online::ServerGameServices>(
        std::make_unique<ScriptedTransport>(mainThread, answers), std::make_unique<MapStore>(values), mainThread, clock,
        log, [n = 1u]() mutable { return n = n * 1664525u + 1013904223u; });
    services->Initialise({false, true});
    services->runUploadHeaders = RunUploadHeaders;
    services->showScreen = [](const online::Leaderboards& boards) {
      for (const auto& table : boards.tables)
        for (const auto& row : table.rows)
          if (row.name.size() > 1000) std::abort();
    };
  }
  void Pump(int times) {
    for (int i = 0; i < times; ++i) mainThread.Pump();
  }

  platform::MainThreadQueue mainThread;
  std::unique_ptr<online::ServerGameServices> services;
  int handle = 0;
};

// One letter a call the game makes.
void Session(Launch& launch, const std::string& calls, platform::ManualClock& clock) {
  auto& s = *launch.services;
  for (char call : calls) {
    switch (call) {
    case 'a':
      s.Authenticate([](bool) {});
      break;
    case 'o':
      s.OpenSavedGame("tervik.pondle", [&launch](platform::GameServices::Status status, int handle) {
        if (status == platform::GameServices::Status::Ok) launch.handle = handle;
      });
      break;
    case 'r':
      s.ReadSavedGame(launch.handle, [](auto, std::vector<std::uint8_t>) {});
      break;
    case 'w':
      s.CommitSavedGame(launch.handle, {'{', '}'}, 90'000, {});
      break;
    case 's':
      s.ReportScore(1234, "score_ranking", {});
      break;
    case 'l':
      s.ShowLeaderboards();
      break;
    case 'g':
      s.SubmitRun(R"({"ticket":"t1","seed":1})");
      break;
    case 'k':
      s.KeepUnfinishedRun(R"({"ticket":"t2"})");
      break;
    case 'c':
      s.SendCutShortRun();
      break;
    case 'x':
      s.DropCutShortRun();
      break;
    case 't':
      s.TakeIssuedGame("");
      break;
    case 'd':
      s.Daily();
      break;
    case 'f':
      s.RefreshDaily();
      break;
    case 'y':
      s.StartDaily("", [](auto, std::string) {});
      break;
    case 'q':
      s.RequestTransferCode([](std::string, std::string, std::string) {});
      break;
    case 'm':
      s.ClaimTransferCode("ABCD-EFGH", [](std::string) {});
      break;
    case 'n':
      s.ChooseName("Fuzz", [](std::string, std::string) {});
      break;
    case 'v':
      if (!json::parse(s.View("tervik.pondle").dump(-1, ' ', false, json::error_handler_t::strict), nullptr, false)
               .is_object())
        std::abort();
      break;
    case 'e':
      s.PlayerName();
      break;
    case 'h':
      clock.AdvanceSeconds(3600);
      break;
    case 'p':
      launch.Pump(5);
      break;
    case 'P':
      launch.Pump(200);
      break;
    default:
      break;
    }
  }
  launch.Pump(20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find("\n--\n", start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos || parts.size() == 3) break;
    start = end + 4;
  }
  parts.resize(3);

  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(parts[0])) {
    std::size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) values[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
  }
  std::deque<Response> answers;
  for (const std::string& line : Lines(parts[1]))
    if (!line.empty() && answers.size() < 64) answers.push_back(ReadAnswer(line));
  std::string calls = parts[2].substr(0, 64);

  platform::ManualClock clock(638'700'000'000'000'000);
  fuzz::CountingLog log;
  {
    Launch first(values, answers, clock, log);
    Session(first, calls.empty() ? std::string("aPv") : calls, clock);
  }
  // The next launch over what the first left reads every entry (the sign-in its device key, the daily entry its
  // kept game, the view the rest): after it, every entry is sound, whatever came in.
  {
    Launch second(values, answers, clock, log);
    Session(second, "aPdv", clock);
  }
  CheckStore(values);
  return 0;
}
