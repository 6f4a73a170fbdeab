/*
 * Calls are posted to one worker, so they complete in the order made: a successful fetch fills one
 * map, activation copies it to another, and reads see only the activated one. Reads run on the
 * caller's thread. The mutex covers the maps and faults, never the source or a completion, so both
 * may call back in.
 */
#include "headless/WorkerRemoteConfig.h"
#include <algorithm>

namespace pondle::headless {

WorkerRemoteConfig::WorkerRemoteConfig(Source source, platform::Log* log) : source_(std::move(source)), log_(log) {}

void WorkerRemoteConfig::SetFaults(std::vector<std::string> faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
}

void WorkerRemoteConfig::SetFault(const std::string& name, bool on) {
  std::lock_guard lock(mutex_);
  // Removing the name first keeps it from being listed twice, so one later "off" clears it.
  faults_.erase(std::remove(faults_.begin(), faults_.end(), name), faults_.end());
  if (on) faults_.push_back(name);
}

bool WorkerRemoteConfig::HasFault(const std::string& name) {
  std::lock_guard lock(mutex_);
  return std::find(faults_.begin(), faults_.end(), name) != faults_.end();
}

void WorkerRemoteConfig::CheckDependencies(std::function<void(int)> done) {
  worker_.Post([this, done = std::move(done)] {
    int status = HasFault("config-status") ? FaultStatus : 0;
    if (done) done(status);
  });
}

void WorkerRemoteConfig::Fetch(double, std::function<void(bool)> done) {
  // Every fetch asks the source: nothing is cached between fetches, so any expiry means "now".
  worker_.Post([this, done = std::move(done)] {
    bool ok = false;
    if (HasFault("config-fetch-fail")) {
      if (log_) log_->Error("Remote config: fetch failed (injected fault)");
    } else {
      std::map<std::string, std::string> texts;
      std::string error;
      ok = source_(texts, error);
      if (ok) {
        std::lock_guard lock(mutex_);
        fetched_ = std::move(texts);
      } else if (log_) {
        log_->Error("Remote config: fetch failed: " + error);
      }
    }
    if (done) done(ok);
  });
}

void WorkerRemoteConfig::Activate(std::function<void(bool)> done) {
  worker_.Post([this, done = std::move(done)] {
    {
      std::lock_guard lock(mutex_);
      // A copy, so activating again without a new fetch keeps the same values; after a failed
      // fetch it is the last good set.
      active_ = fetched_;
    }
    if (done) done(true);
  });
}

std::string WorkerRemoteConfig::GetString(const std::string& key) {
  if (HasFault("config-missing:" + key)) return {};
  std::string text;
  {
    std::lock_guard lock(mutex_);
    auto it = active_.find(key);
    if (it != active_.end()) text = it->second;
  }
  // A 9-character value keeps its first 4; one of 0 or 1 characters becomes "{", so even an absent
  // key yields text under this fault.
  if (HasFault("config-corrupt:" + key)) {
    // Half a JSON array or object never parses: its closing bracket is gone.
    text = text.size() > 1 ? text.substr(0, text.size() / 2) : std::string("{");
  }
  return text;
}

} // namespace pondle::headless
