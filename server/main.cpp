// pondle-server: players, saved games, leaderboards and the game's remote configuration over HTTP.
#include "Api.h"
#include "ConfigDocuments.h"
#include "HttpServer.h"
#include "OpenStorage.h"
#include "ReplayVerifier.h"
#include "Settings.h"
#include "Validation.h"
#include "VerifyPool.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace pondle::server;

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to, "usage: pondle-server --db sqlite:PATH|postgresql://... --port N [--host ADDR] [--content DIR]\n"
                   "                     [--origin URL]... [--set NAME=VALUE]...\n"
                   "settings (--set):\n");
  Settings defaults;
  for (const Settings::Entry& e : Settings::Describe())
    std::fprintf(to, "  %-26s %-10s %s\n", e.name, defaults.Get(e.name).c_str(), e.meaning);
}

std::mutex logMutex;
void LogLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  std::cerr << utc::Iso8601(Api::SystemMillis()) << " " << line << std::endl;
}

} // namespace

int main(int argc, char** argv) {
  std::string db, host = "127.0.0.1", content = "content";
  int port = -1;
  std::vector<std::string> origins;
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--db") {
      db = value();
    } else if (arg == "--port") {
      std::string text = value();
      char* end = nullptr;
      long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || n < 0 || n > 65535) {
        std::fprintf(stderr, "--port takes 0 to 65535\n");
        return 2;
      }
      port = int(n);
    } else if (arg == "--host") {
      host = value();
    } else if (arg == "--content") {
      content = value();
    } else if (arg == "--origin") {
      origins.push_back(value());
    } else if (arg == "--set") {
      std::string error;
      if (!settings.Set(value(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "unknown option: %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (db.empty() || port < 0) {
    Usage(stderr);
    return 2;
  }
  std::string error;
  if (!settings.Check(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  ConfigDocuments documents;
  if (!documents.Load(content, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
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
    std::unique_ptr<Storage> storage = OpenStorage(db, settings);
    ReplayVerifier verifier;
    VerifyPool pool(std::size_t(settings.verify_workers), std::size_t(settings.verify_queue));
    Api api(*storage, verifier, pool, documents, settings, origins, Api::SystemMillis, LogLine);
    api.RememberServedDocuments();
    HttpServer http(api, settings);
    int bound = http.Bind(host, port);
    if (bound < 0) {
      std::fprintf(stderr, "cannot listen on %s:%d\n", host.c_str(), port);
      return 1;
    }
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      http.Stop();
    });
    stopper.detach();
    std::printf("pondle-server listening on http://%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    LogLine("serving " + std::to_string(documents.All().size()) + " documents from " + content);
    bool served = http.Serve();
    return served ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pondle-server: %s\n", e.what());
    return 1;
  }
}
