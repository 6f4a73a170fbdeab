#pragma once
#include "headless/Worker.h"
#include "platform/Log.h"
#include "platform/RemoteConfig.h"
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace pondle::headless {

// A remote configuration whose calls complete on a worker thread, as the native builds do, with
// injectable faults. Where the documents come from is its `source` (DirectoryDocuments, HttpDocuments).
//
// Final, with kinds as sources rather than subclasses: a completion still running when it is destroyed may call
// into it (start-up chains Fetch -> Activate on the worker), and its worker is joined only in its own destructor,
// after any derived part would already be gone. Work still waiting then is dropped.
//
// Faults (names as given to pondle-sim --fault; others are ignored):
//   "config-status"           the dependency check completes with a status other than 0
//   "config-fetch-fail"       fetches fail and change nothing
//   "config-missing:<key>"    the key has no value
//   "config-corrupt:<key>"    the key's value is cut short, so it does not parse
class WorkerRemoteConfig final : public platform::RemoteConfig {
public:
  // Reads every key it can into `texts`; false (with `error` set) when the fetch as a whole failed.
  // Runs on the worker thread.
  using Source = std::function<bool(std::map<std::string, std::string>& texts, std::string& error)>;

  WorkerRemoteConfig(Source source, platform::Log* log);
  ~WorkerRemoteConfig() override = default;

  void CheckDependencies(std::function<void(int status)> done) override;
  void Fetch(double cacheExpirySeconds, std::function<void(bool ok)> done) override;
  void Activate(std::function<void(bool ok)> done) override;
  std::string GetString(const std::string& key) override;

  // Replaces the injected faults; safe from any thread, takes effect for calls not yet completed.
  void SetFaults(std::vector<std::string> faults);
  // Turns one fault on or off, the same way.
  void SetFault(const std::string& name, bool on);
  // Blocks until every call made so far has completed (the simulator keeps frames reproducible with it).
  void WaitIdle() { worker_.WaitIdle(); }
  // While held, calls wait instead of completing (the simulator holds them during a tick).
  void Hold(bool held) { worker_.Hold(held); }
  // The status the dependency check reports under the "config-status" fault.
  static constexpr int FaultStatus = 2;

private:
  bool HasFault(const std::string& name);
  Source source_;
  platform::Log* log_;
  std::mutex mutex_;
  std::vector<std::string> faults_;
  std::map<std::string, std::string> fetched_, active_;
  Worker worker_; // last: joined before the members its work uses go away
};

} // namespace pondle::headless
