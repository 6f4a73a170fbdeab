/*
 * Carries configuration documents through three stages: arriving_ gathers them per request, a
 * successful finish moves them to fetched_, and Activate copies those to active_, which is what
 * GetString reads. Callbacks are posted to the main-thread queue rather than called directly.
 */
#include "web/FetchRemoteConfig.h"
#include "web/WebBridge.h"

namespace pondle::web {

void FetchRemoteConfig::CheckDependencies(std::function<void(int)> done) {
  mainThread_.Post([done] {
    if (done) done(0);
  });
}

void FetchRemoteConfig::Fetch(double cacheExpirySeconds, std::function<void(bool)> done) {
  int request = nextRequest_++;
  pending_[request] = std::move(done);
  // Makes the request's empty entry first, because Arrived drops a document whose request has
  // none.
  arriving_[request];
  pondle_js_fetch_config(request, "config,level,monster,path,obstacle", cacheExpirySeconds <= 0 ? 1 : 0);
}

void FetchRemoteConfig::Arrived(int request, const std::string& key, const std::string& text) {
  auto it = arriving_.find(request);
  if (it != arriving_.end()) it->second[key] = text;
}

void FetchRemoteConfig::Finished(int request, bool ok) {
  auto done = pending_.find(request);
  if (done == pending_.end()) return;
  auto callback = std::move(done->second);
  // Removed before the callback is posted, so a second finish for the same request returns above.
  pending_.erase(done);
  // a fetch that reached nothing at all keeps what was fetched before
  if (ok) fetched_ = std::move(arriving_[request]);
  arriving_.erase(request);
  mainThread_.Post([callback, ok] {
    if (callback) callback(ok);
  });
}

void FetchRemoteConfig::Activate(std::function<void(bool)> done) {
  active_ = fetched_;
  mainThread_.Post([done] {
    if (done) done(true);
  });
}

std::string FetchRemoteConfig::GetString(const std::string& key) {
  auto it = active_.find(key);
  return it == active_.end() ? std::string() : it->second;
}

} // namespace pondle::web
