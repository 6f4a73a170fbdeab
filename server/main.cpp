// pondle-server: players, saved games, leaderboards and the game's remote configuration over HTTP.
#include "Address.h"
#include "Admin.h"
#include "Api.h"
#include "ConfigDocuments.h"
#include "HttpServer.h"
#include "OpenStorage.h"
#include "PondleVersion.h"
#include "ReplayVerifier.h"
#include "RequestLog.h"
#include "ServerOptions.h"
#include "ServiceNotify.h"
#include "Settings.h"
#include "VerifyPool.h"
#include "cli/CommandLine.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <stop_token>
#include <string>
#include <thread>

using namespace pondle::server;

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "admin") == 0) return RunAdmin(argc - 1, argv + 1);
  // `pondle-server verify`: verification workers only, taking uploads from the queue of the database that
  // the API servers share; started on other machines, they add verification capacity.
  bool verifyOnly = argc > 1 && std::strcmp(argv[1], "verify") == 0;
  if (verifyOnly) {
    --argc;
    ++argv;
  }

  ServerOptions options;
  CLI::App app{verifyOnly
                   ? "pondle-server verify: verification workers only, playing the uploads queued in the "
                     "database the API servers share (--port is not asked for)."
                   : "pondle-server: players, saved games, leaderboards and the game's configuration over HTTP.\n"
                     "pondle-server admin --help lists the operator's commands; pondle-server verify --help "
                     "the verification workers."};
  AddServerOptions(app, options);
  if (verifyOnly) app.get_option("--port")->required(false);
  std::string name = verifyOnly ? "pondle-server verify" : "pondle-server";
  if (verifyOnly) app.name(name);
  app.set_version_flag("--version", name + " " + PONDLE_VERSION);
  pondle::cli::UseToolErrors(app, name);
  try {
    pondle::cli::ParseNamingUnknownFirst(app, argc, argv);
    std::string error;
    if (!ApplySettings(options, error)) throw CLI::ValidationError(error);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Request lines are gathered: one write for many requests instead of one each under the log's lock.
  JsonLog log(std::cerr, *ParseLogLevel(options.logLevel), std::chrono::milliseconds(options.settings.log_gather_ms));
  ConfigDocuments documents;
  std::string error;
  if (!documents.Load(options.content, error)) {
    log.Line(LogLevel::error, error);
    return 1;
  }

  // SIGINT and SIGTERM stop the server from a thread of their own; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    const Settings& settings = options.settings;
    std::unique_ptr<Storage> storage = OpenStorage(options.db, settings, options.ranks, options.ranksPrefix);
    storage->SetLog([&log](const std::string& line) { log.Line(LogLevel::warn, line); });
    ReplayVerifier verifier;
    auto logError = [&log](const std::string& line) { log.Line(LogLevel::error, line); };
    Api api(*storage, verifier, documents, settings, options.origins, Api::SystemMillis, logError);
    api.RememberServedDocuments();
    api.FillLookalikeKeys();
    auto verifyNext = [&api](std::int64_t mostPriority) { return api.VerifyNext(mostPriority); };
    std::chrono::milliseconds poll(settings.verify_poll_ms);
    if (verifyOnly) {
      std::size_t workers = std::size_t(std::max<std::int64_t>(1, settings.verify_workers));
      std::printf("pondle-server verify: %zu workers\n", workers);
      std::fflush(stdout);
      log.Line(LogLevel::info, "verifying with " + std::to_string(workers) + " workers");
      {
        VerifyPool pool(workers, verifyNext, poll, logError);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        log.Line(LogLevel::info, std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                     ": the uploads under way are finished first");
      }
      return 0;
    }
    // A server that cannot read its blocklist does not start: run on, it would take every name the list
    // holds. Only an operator's explicit --no-names-blocklist starts it without one.
    if (options.noNamesBlocklist) {
      log.Line(LogLevel::warn, "no names blocklist (--no-names-blocklist): chosen names meet the other rules only");
    } else {
      account::Blocklist blocklist;
      std::string path = options.namesBlocklist.empty() ? "server/names-blocklist.txt" : options.namesBlocklist;
      if (!blocklist.Load(path, error)) {
        log.Line(LogLevel::error, error + " (--names-blocklist FILE names one; --no-names-blocklist starts without)");
        return 1;
      }
      api.SetNamesBlocklist(std::move(blocklist));
    }
    VerifyPool pool(std::size_t(settings.verify_workers), verifyNext, poll, logError);
    api.OnQueued([&pool] { pool.Nudge(); });
    // The API servers on one database count the service's limits together: each notes itself every few
    // seconds, and while others serve too it syncs what it took with them every limit_sync_ms.
    api.ShareLimits();
    api.SyncLimitsEvery(std::chrono::milliseconds(settings.limit_sync_ms));
    std::mutex sharing;
    std::condition_variable stopSharing;
    bool stopped = false;
    std::thread share([&] {
      std::unique_lock lock(sharing);
      while (!stopSharing.wait_for(lock, std::chrono::seconds(5), [&] { return stopped; })) {
        try {
          api.ShareLimits();
        } catch (const std::exception& e) {
          log.Line(LogLevel::warn, std::string("sharing the limits: ") + e.what());
        }
      }
    });
    struct StopSharing {
      std::mutex& mutex;
      std::condition_variable& stop;
      bool& stopped;
      std::thread& thread;
      ~StopSharing() {
        {
          std::lock_guard lock(mutex);
          stopped = true;
        }
        stop.notify_all();
        thread.join();
      }
    } stopSharingAtEnd{sharing, stopSharing, stopped, share};
    std::vector<AddressRange> trustedProxies;
    for (const std::string& text : options.trustedProxies) trustedProxies.push_back(*AddressRange::Parse(text));
    HttpHooks hooks;
    hooks.requestDone = [&api, &log](const HttpHooks::Exchange& e) {
      std::string route = e.route.empty() ? "unmatched" : e.route;
      api.Counters().Request(e.method, route, e.status, e.milliseconds / 1000);
      RequestRecord record{Api::SystemMillis() - std::int64_t(e.milliseconds),
                           e.requestId,
                           e.method,
                           route,
                           e.status,
                           e.milliseconds / 1000,
                           e.player,
                           e.client};
      if (e.peer != e.client) record.peer = e.peer;
      log.Request(record);
    };
    hooks.connection = [&api](int, std::size_t open) { api.Counters().Connection(std::int64_t(open)); };
    HttpServer http(api, settings, hooks, trustedProxies);
    int bound = http.Bind(options.host, options.port);
    if (bound < 0) {
      log.Line(LogLevel::error, "cannot listen on " + options.host + ":" + std::to_string(options.port));
      return 1;
    }
    // Joined before the server goes: its Stop may still be inside the transport when serving ends.
    std::atomic<bool> serving{true};
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      if (!serving) return; // woken by the end of serving below
      log.Line(LogLevel::info, std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
      NotifyServiceManager("STOPPING=1");
      http.Stop();
    });
    struct JoinStopper {
      std::thread& thread;
      std::atomic<bool>& serving;
      ~JoinStopper() {
        serving = false;
        pthread_kill(thread.native_handle(), SIGTERM); // wakes it if it still waits; pending and dropped if not
        thread.join();
      }
    } joinStopper{stopper, serving};
    std::printf("pondle-server listening on http://%s:%d\n", options.host.c_str(), bound);
    std::fflush(stdout);
    log.Line(LogLevel::info, "serving " + std::to_string(documents.All().size()) + " documents from " +
                                 options.content + " on port " + std::to_string(bound));
    // a unit of Type=notify is started once the port is open, not once the process is
    if (!NotifyServiceManager("READY=1")) log.Line(LogLevel::warn, "could not tell the service manager it is ready");
    // systemd's watchdog (WatchdogSec=): pinged at half its interval while the transport still takes work,
    // so a server whose threads are stuck is restarted while one merely busy is not
    std::chrono::microseconds watchdog = ServiceWatchdogInterval();
    std::jthread watchdogThread; // declared after the server: stopped and joined before it goes
    if (watchdog.count() > 0) {
      watchdogThread = std::jthread([&http, &log, watchdog](std::stop_token stop) {
        auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(watchdog) / 2;
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, stop, interval, [] { return false; }) && !stop.stop_requested()) {
          bool alive = http.Responsive(interval / 2);
          if (stop.stop_requested()) break; // the transport has stopped: no answer was due
          if (alive)
            NotifyServiceManager("WATCHDOG=1");
          else
            log.Line(LogLevel::warn, "the transport did not take work within " +
                                         std::to_string((interval / 2).count()) + " ms; the watchdog is not told");
        }
      });
    }
    bool served = http.Serve();
    watchdogThread = {};
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    log.Line(LogLevel::error, e.what());
    return 1;
  }
}
