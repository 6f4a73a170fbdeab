// pondle-server-bench-ranks: times the board reads of a filled board through the storage the server uses
// (no HTTP): the top page, a player's own rank with the top page, the page around a player, and run
// uploads that move a player's best, then saves alone, while uploads run and while uploads go the whole way
// through the verification queue. Players are the ids 1..--players; server/load/bench-ranks.sh fills them.
// Prints p50, p99 and the largest time of each kind with the load average before and after.
#include "OpenStorage.h"
#include "RankedStorage.h"
#include "Validation.h"
#include "cli/CommandLine.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace pondle::server;
using Clock = std::chrono::steady_clock;

namespace {

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size())));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(i), v.end());
  return v[i];
}

struct Options {
  std::string db;
  std::string ranks; // redis://HOST:PORT: rank from the index
  std::string period = "all";
  std::int64_t players = 0;
  int requests = 2000;
  int threads = 4;
  int uploads = 200;
  std::int64_t step = 1; // players asked are multiples of it (a day's board holds every fifth one)
};

// Runs `work(player)` `count` times over `threads` threads with random players; prints its line.
void Time(const char* kind, const Options& o, int count, const std::function<void(std::int64_t, int)>& work) {
  std::vector<std::vector<double>> perThread(std::size_t(o.threads));
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < o.threads; ++t)
    threads.emplace_back([&, t] {
      std::mt19937_64 random(std::uint64_t(t) * 7919 + 17);
      std::uniform_int_distribution<std::int64_t> pick(1, o.players / o.step);
      for (int i; (i = next++) < count;) {
        std::int64_t player = pick(random) * o.step;
        auto start = Clock::now();
        work(player, i);
        perThread[std::size_t(t)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
  double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99);
  double max = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  std::printf("| %-8s | %6zu | %9.2f | %9.2f | %9.2f |\n", kind, all.size(), p50, p99, max);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"Times the board reads of a filled board through the storage pondle-server uses (no HTTP): the top "
               "page, a player's rank, the page around a player and run uploads, for random players among the ids "
               "1..--players. Prints p50, p99 and the largest time of each kind. server/load/bench-ranks.sh fills "
               "a board and runs it."};
  pondle::cli::UseToolConventions(app, "pondle-server-bench-ranks");
  app.add_option("--db", o.db, "the filled database: sqlite:PATH or postgresql://...")->required();
  app.add_option("--players", o.players, "players on the board, ids 1..N")
      ->check(CLI::Range(1, 1000000000))
      ->required();
  app.add_option("--ranks", o.ranks, "redis://HOST:PORT: rank from this Redis index (built first if need be)");
  app.add_option("--period", o.period, "all, or a day YYYY-MM-DD")->capture_default_str();
  app.add_option("--requests", o.requests, "reads of each kind")->check(CLI::Range(1, 10000000))->capture_default_str();
  app.add_option("--threads", o.threads, "threads reading at once")->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("--uploads", o.uploads, "run uploads timed after the reads")
      ->check(CLI::Range(0, 10000000))
      ->capture_default_str();
  app.add_option("--step", o.step, "players asked are multiples of it (a day's board holds every fifth one)")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  if (int status = pondle::cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  try {
    Settings settings;
    settings.pool_size = o.threads;
    auto opened = Clock::now();
    std::unique_ptr<Storage> storage = OpenStorage(o.db, settings, o.ranks, "bench");
    std::string day = o.period == "all" ? utc::Day(1798000000000) : o.period; // the uploads' day
    if (auto* ranked = dynamic_cast<RankedStorage*>(storage.get()))
      for (const char* board : {"score", "level"})
        for (const std::string& period : {o.period, day})
          if (!ranked->Built(board, period)) ranked->BuildIndex(board, period);
    // The first read of each kind may build what it needs (prepared statements, a rank index).
    storage->ReadBoard({"score", o.period, 10, std::int64_t(1), true});
    storage->ReadBoard({"level", o.period, 10, std::int64_t(1), true});
    std::printf("%s: ready in %.1f s (an index is built on first use); load average %s\n",
                o.ranks.empty() ? "ranks counted by the database" : "ranks from the Redis index",
                std::chrono::duration<double>(Clock::now() - opened).count(), LoadAverage().c_str());
    std::printf("| kind     | count  | p50 ms    | p99 ms    | max ms    |\n"
                "|----------|--------|-----------|-----------|-----------|\n");
    for (const char* board : {"score", "level"}) {
      std::string b = board;
      std::printf("| %s board, period %s |\n", board, o.period.c_str());
      Time("top 10", o, o.requests, [&](std::int64_t, int) { storage->ReadBoard({b, o.period, 10, {}, false}); });
      Time("rank", o, o.requests, [&](std::int64_t p, int) { storage->ReadBoard({b, o.period, 10, p, false}); });
      Time("around", o, o.requests, [&](std::int64_t p, int) { storage->ReadBoard({b, o.period, 10, p, true}); });
    }
    // Uploads raise a player's best on both boards and read the four ranks back, as a run does.
    auto epoch = std::chrono::system_clock::now().time_since_epoch();
    std::string salt = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(epoch).count());
    std::atomic<int> uploaded{0};
    auto upload = [&](std::int64_t p, int i) {
      RunRecord run;
      run.player = p;
      run.replayKey = "bench-" + salt + "-" + std::to_string(i);
      run.documentsHash = "bench";
      run.score = 1 + (p * 7919 + i) % 120000;
      run.level = 1 + (p + i) % 45;
      run.ticks = 600;
      run.day = day;
      run.now = 1798000000000 + i;
      storage->RecordRun(run);
      ++uploaded;
    };
    Time("upload", o, o.uploads, upload);
    if (o.uploads > 0) {
      // Saves alone, then while one uploader after another raises bests: what uploads cost the writes
      // every player makes.
      auto save = [&](std::int64_t p, int i) {
        storage->StoreSave({p, "bench", 0, "c2F2ZWQgZ2FtZQ==", i, 1798000000000 + i});
      };
      Time("save", o, o.requests, save);
      std::atomic<bool> saving{true};
      std::thread uploader([&] {
        for (int i = o.uploads; saving; ++i) upload(1 + (std::int64_t(i) * 104729) % o.players, i);
      });
      int before = uploaded;
      Time("save+up", o, o.requests, save);
      saving = false;
      uploader.join();
      std::printf("(%d uploads ran during the saves)\n", uploaded - before);
      // Again while uploads go the whole way a server takes them: queued with their replay (compressed, as
      // large as a minute's game keeps), taken by a worker, recorded (answering the queued upload), and
      // the replay kept.
      std::string replay(5000, '\0');
      std::mt19937_64 random(42);
      for (char& c : replay) c = char(random());
      auto throughQueue = [&](std::int64_t p, int i) {
        Upload queued;
        queued.id = "bench-" + salt + "-queued-" + std::to_string(i);
        queued.player = p;
        queued.uploadHash = queued.gameKey = queued.id;
        queued.replay = replay;
        queued.ticks = 600;
        queued.queued = 1798000000000 + i;
        storage->QueueUpload(queued);
        std::optional<Upload> taken =
            storage->TakeUpload(queued.queued, 60000, std::numeric_limits<std::int64_t>::max());
        RunRecord run;
        run.player = p;
        run.replayKey = queued.id;
        run.uploadHash = queued.uploadHash;
        run.upload = taken ? taken->id : "";
        run.answer = "{}";
        run.documentsHash = "bench";
        run.score = 1 + (p * 7919 + i) % 120000;
        run.level = 1 + (p + i) % 45;
        run.ticks = 600;
        run.day = day;
        run.now = queued.queued;
        storage->RecordRun(run);
        storage->KeepReplay(run.replayKey, replay, run.now);
        ++uploaded;
      };
      saving = true;
      std::thread queuer([&] {
        for (int i = 0; saving; ++i) throughQueue(1 + (std::int64_t(i) * 104729) % o.players, i);
      });
      before = uploaded;
      Time("save+q", o, o.requests, save);
      saving = false;
      queuer.join();
      std::printf("(%d uploads went through the queue during the saves)\n", uploaded - before);
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pondle-server-bench-ranks: %s\n", e.what());
    return 1;
  }
}
