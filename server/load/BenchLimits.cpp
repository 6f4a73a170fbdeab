// pondle-server-bench-limits: what the limits shared by several API servers cost, for
// server/load/bench-limits.sh. Times a request's take from this process's own limiter and from the shared
// one (both in memory: a request never waits for the counts), and a sync of K keys' takes with the counts of
// the storage named (the database, or Redis with --ranks): the sync interval's one round trip, which a
// process pays every limit_sync_ms while requests come. Medians of --rounds rounds.
#include "OpenStorage.h"
#include "RateLimiter.h"
#include "SharedLimits.h"
#include "cli/CommandLine.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace pondle::server;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

} // namespace

int main(int argc, char** argv) {
  std::string db, ranks;
  int rounds = 50;
  std::vector<int> keyCounts{1, 10, 100, 1000};
  CLI::App app{"Times a request's take from the limits (this process's own, and shared) and a sync of K keys with "
               "the shared counts of a storage."};
  pondle::cli::UseToolConventions(app, "pondle-server-bench-limits");
  app.add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  app.add_option("--ranks", ranks, "redis://HOST:PORT: the counts in Redis");
  app.add_option("--rounds", rounds, "rounds, each timed")->check(CLI::Range(1, 100000))->default_str("50");
  app.add_option("--keys", keyCounts, "keys taken from between two syncs (repeatable)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  if (int status = pondle::cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  try {
    Settings settings;
    std::unique_ptr<Storage> storage = OpenStorage(db, settings, ranks, "bench");
    SharedLimits shared(storage->OpenLimitCounts(), 0.02, 100000,
                        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    shared.SetProcesses(2);
    RateLimiter local(50, 200, 100000);
    constexpr int TakesPerRound = 100000;
    std::vector<double> ownNs, sharedNs;
    double now = 1e9;
    for (int round = 0; round < std::max(5, rounds / 10); ++round) {
      auto start = Clock::now();
      for (int i = 0; i < TakesPerRound; ++i) local.Take("a:10.0." + std::to_string(i % 1000), now + i * 1e-6);
      ownNs.push_back(Micros(start) * 1000 / TakesPerRound);
      start = Clock::now();
      for (int i = 0; i < TakesPerRound; ++i)
        shared.Take("a:10.0." + std::to_string(i % 1000), 50, 200, now + i * 1e-6);
      sharedNs.push_back(Micros(start) * 1000 / TakesPerRound);
      shared.Sync(now);
      now += 10;
    }
    std::printf("take (a request's share of the limit, key text built included): own %.0f ns, shared %.0f ns\n",
                Median(ownNs), Median(sharedNs));
    std::printf("| keys a sync | sync p50 us | sync p99 us | us a key |\n|---|---|---|---|\n");
    for (int keys : keyCounts) {
      std::vector<double> syncs;
      for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < keys; ++k) shared.Take("t:" + std::to_string(k), 1e6, 1e9, now);
        auto start = Clock::now();
        shared.Sync(now);
        syncs.push_back(Micros(start));
        now += 0.02;
      }
      std::vector<double> sorted = syncs;
      std::sort(sorted.begin(), sorted.end());
      double p99 = sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
      std::printf("| %d | %.0f | %.0f | %.2f |\n", keys, Median(syncs), p99, Median(syncs) / keys);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pondle-server-bench-limits: %s\n", e.what());
    return 1;
  }
  return 0;
}
