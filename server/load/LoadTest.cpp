// pondle-server-load: simulated players against running servers, on loopback, for a bounded time.
// Each player signs in, then loops over saves, save reads, board reads and (with --replays) run uploads,
// one request at a time on its own keep-alive connection. Prints throughput and latency by request kind and
// how many players could not sign in (then it exits 1: their load never reached the server).
#include "cli/CommandLine.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

struct Options {
  std::vector<std::string> urls;
  int players = 200;
  double seconds = 60;
  std::string replays;
  double thinkMs = 0; // pause between a player's requests
  int addresses = 0;  // players spread over this many client addresses (X-Forwarded-For); 0: none sent
};

// Each player fills one of its own without locking and merges it into the shared total when it
// ends. Transport failures are tallied like answers, with the error's text in place of the status.
struct Tally {
  std::map<std::string, std::vector<double>> latencyMs; // by kind
  std::map<std::string, int> statuses;                  // "kind status"
};

// Reads every .json file of the folder whole, in path order, since a directory iterator promises
// no order and uploads should follow the same one each run. An empty folder name gives no replays,
// and the players then read boards instead of uploading.
std::vector<std::string> LoadReplays(const std::string& dir) {
  std::vector<std::string> out;
  if (dir.empty()) return out;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  return out;
}

// Picks the value at index p * size, capped at the last: of 200 values p50 is index 100, and of 10
// values p99 is index 9, the largest. nth_element reorders the caller's vector, which does no harm
// here as only the values matter.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size())));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(i), v.end());
  return v[i];
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Simulated players against running pondle-servers on loopback, for a bounded time: each signs in, "
               "then saves, reads its save and the boards and (with --replays) uploads runs. Prints throughput "
               "and latency by request kind; exit status 1 when some players could not sign in."};
  pondle::cli::UseToolConventions(app, "pondle-server-load");
  app.add_option("--url", o.urls, "a server, http://127.0.0.1:PORT (default http://127.0.0.1:8080); repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--players", o.players, "players at once")->check(CLI::Range(1, 100000))->default_str("200");
  app.add_option("--seconds", o.seconds, "how long the load lasts")->check(CLI::Range(0.001, 1e6))->default_str("60");
  app.add_option("--replays", o.replays, "folder of replays (*.json) to upload as runs");
  app.add_option("--think-ms", o.thinkMs, "pause between a player's requests, ms")
      ->check(CLI::Range(0.0, 1e6))
      ->default_str("0");
  app.add_option("--addresses", o.addresses,
                 "spread the players over this many client addresses, player n sending X-Forwarded-For "
                 "10.0.X.Y of address n % N (the servers must trust 127.0.0.1 as a proxy); 0 sends none")
      ->check(CLI::Range(0, 65536))
      ->default_str("0");
  if (int status = pondle::cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  if (o.urls.empty()) o.urls.push_back("http://127.0.0.1:8080");
  // The prefixes end in a colon, so a URL has to name its port. One URL that doesn't match ends
  // the program before any player starts.
  for (const std::string& url : o.urls)
    if (url.rfind("http://127.0.0.1:", 0) != 0 && url.rfind("http://localhost:", 0) != 0) {
      std::fprintf(stderr, "pondle-server-load: loopback only: %s\n", url.c_str());
      return 2;
    }
  const std::vector<std::string> replays = LoadReplays(o.replays);
  // Shared by all players, so each number is handed out once and a replay's first upload comes
  // from a single player.
  std::atomic<std::size_t> nextReplay{0};
  std::atomic<bool> stop{false};
  std::atomic<int> signedIn{0};
  std::mutex merge;
  Tally total;

  // Called once by each player, on either way out of its thread, so the lock is never taken
  // between timed requests.
  auto keep = [&](Tally& mine) {
    std::lock_guard lock(merge);
    for (auto& [k, v] : mine.latencyMs) total.latencyMs[k].insert(total.latencyMs[k].end(), v.begin(), v.end());
    for (auto& [k, v] : mine.statuses) total.statuses[k] += v;
  };
  // One simulated player, run on a thread of its own. Players are dealt over the servers by
  // number: with two URLs, even ones use the first and odd ones the second.
  auto player = [&](int n) {
    Tally mine;
    httplib::Client client(o.urls[std::size_t(n) % o.urls.size()]);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true); // else each request on a kept-open connection waits for a delayed ACK
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    // Seeded by the player's number, so player n draws the same sequence of choices in every run.
    std::mt19937 random(std::uint32_t(n) * 7919u + 1);
    if (o.addresses > 0) {
      int address = n % o.addresses;
      client.set_default_headers(
          {{"X-Forwarded-For", "10.0." + std::to_string(address / 256) + "." + std::to_string(address % 256)}});
    }
    // Sends one request and records its time and outcome under the kind. A request without an
    // answer counts too, and its empty result goes back to the caller, which has to test it before
    // reading a status.
    auto timed = [&](const std::string& kind, auto&& send) {
      auto start = Clock::now();
      httplib::Result r = send();
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      mine.latencyMs[kind].push_back(ms);
      mine.statuses[kind + " " + (r ? std::to_string(r->status) : httplib::to_string(r.error()))]++;
      return r;
    };
    // A device key as the game makes one: 32 random URL-safe base64 characters.
    std::string device;
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Unlike the seeded choices, the key comes from the system's entropy, so players of separate
    // runs don't sign in with the same keys. The alphabet has 64 characters, which makes % 64 a
    // valid index.
    std::random_device entropy;
    while (device.size() < 32) device += Alphabet[entropy() % 64];
    json signIn{{"device", device}, {"name", "Load " + std::to_string(n)}};
    auto r = timed("sign-in", [&] { return client.Post("/v1/players", signIn.dump(), "application/json"); });
    if (!r || r->status != 201) {
      // Still counted: its sign-in is in the statuses, and the summary names the players who never played.
      keep(mine);
      return;
    }
    ++signedIn;
    std::string token = json::parse(r->body)["token"];
    httplib::Headers auth{{"Authorization", "Bearer " + token}};
    // The version the next save is based on. It moves only when a save answers 200, so after a
    // refused or failed save the same base is sent again.
    std::int64_t version = 0;
    std::string bytes(96, 'A');
    while (!stop) {
      // Out of 100 draws, 25 save, 10 read the save, 55 read a board and 10 upload a run. Without
      // replays the last 10 go to board reads as well.
      int pick = int(random() % 100);
      if (pick < 25) {
        json body{{"baseVersion", version}, {"bytes", bytes}, {"playedMinutes", version}};
        auto s =
            timed("save", [&] { return client.Put("/v1/saves/tervik.pondle", auth, body.dump(), "application/json"); });
        if (s && s->status == 200) version = json::parse(s->body)["version"];
      } else if (pick < 35) {
        timed("save read", [&] { return client.Get("/v1/saves/tervik.pondle", auth); });
      } else if (pick < 90 || replays.empty()) {
        static const char* paths[] = {"/v1/leaderboards/score", "/v1/leaderboards/level?period=day",
                                      "/v1/leaderboards/score?around=me&limit=10", "/v1/leaderboards/level?limit=20"};
        const char* path = paths[random() % 4];
        timed("board read", [&] { return client.Get(path, auth); });
      } else {
        // With three replays, numbers 0 to 2 are first uploads and 3 sends replay 0 again, counted
        // apart as "run repeat" and not followed to a result.
        std::size_t i = nextReplay++;
        if (i < replays.size()) {
          // Answered at once (202); then asked for every 100 ms until its answer comes: "run ranked" is the
          // time from the upload to that answer.
          auto sent = Clock::now();
          auto u = timed("run upload", [&] { return client.Post("/v1/runs", auth, replays[i], "application/json"); });
          // Any answer but 202 leaves this empty, which skips the wait below.
          std::string result = u && u->status == 202 ? json::parse(u->body).value("result", "") : "";
          // 6000 asks with 100 ms before each bound the wait to a little over ten minutes. If that
          // or the stop ends it, no "run ranked" time is recorded.
          for (int asks = 0; !result.empty() && asks < 6000 && !stop; ++asks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            auto a = timed("run result", [&] { return client.Get(result, auth); });
            // 202 means no result yet. Any other status, or a failed request, ends the wait and is
            // recorded as its outcome.
            if (a && a->status == 202) continue;
            mine.latencyMs["run ranked"].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            mine.statuses["run ranked " + (a ? std::to_string(a->status) : httplib::to_string(a.error()))]++;
            break;
          }
        } else
          timed("run repeat",
                [&] { return client.Post("/v1/runs", auth, replays[i % replays.size()], "application/json"); });
      }
      if (o.thinkMs > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(o.thinkMs));
    }
    keep(mine);
  };

  // Measured up to the last join, as players finish the request under way after the stop. The
  // rates below divide by this time and not by --seconds.
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int n = 0; n < o.players; ++n) threads.emplace_back(player, n);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  stop = true;
  // Once all players are joined, total has no other user and is read below without the lock.
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::size_t requests = 0;
  for (auto& [k, v] : total.latencyMs) requests += v.size();
  std::printf("players %d, servers %zu, %.1f s, %zu requests, %.0f requests/s\n", o.players, o.urls.size(), elapsed,
              requests, double(requests) / elapsed);
  std::printf("| kind | requests | per second | p50 ms | p99 ms |\n|---|---|---|---|---|\n");
  for (auto& [k, v] : total.latencyMs) {
    std::size_t n = v.size();
    double p50 = Percentile(v, 0.50), p99 = Percentile(v, 0.99);
    std::printf("| %s | %zu | %.1f | %.2f | %.2f |\n", k.c_str(), n, double(n) / elapsed, p50, p99);
  }
  std::printf("statuses:");
  for (auto& [k, v] : total.statuses) std::printf(" [%s] %d", k.c_str(), v);
  std::printf("\n");
  if (o.addresses > 0) {
    std::int64_t limited = 0, all = 0;
    for (auto& [k, v] : total.statuses) {
      if (k.rfind("run ranked", 0) == 0) continue; // an upload's wait for its answer, not a request
      all += v;
      // Keys end in the status, as in "board read 429". The length is tested first because the
      // unsigned subtraction would wrap on a shorter key.
      if (k.size() > 4 && k.compare(k.size() - 4, 4, " 429") == 0) limited += v;
    }
    std::printf("addresses %d: %lld requests allowed (%.1f a second per address), %lld refused with 429\n", o.addresses,
                (long long)(all - limited), double(all - limited) / elapsed / o.addresses, (long long)limited);
  }
  int failed = o.players - signedIn.load();
  std::printf("signed in %d of %d players (%d failed)\n", signedIn.load(), o.players, failed);
  return failed == 0 ? 0 : 1;
}
