#pragma once
#include <functional>
#include <string>

namespace pondle::platform {

// A remote key/value configuration service. Completions may run on a worker thread (native builds)
// or on the main thread (web); callers must not assume either.
class RemoteConfig {
public:
  virtual ~RemoteConfig() = default;
  // Checks that the service can be used; status 0 means available.
  virtual void CheckDependencies(std::function<void(int status)> done) = 0;
  // Fetches the values; a cache expiry of zero always asks the server.
  virtual void Fetch(double cacheExpirySeconds, std::function<void(bool ok)> done) = 0;
  // Makes the fetched values the ones GetString answers with.
  virtual void Activate(std::function<void(bool ok)> done) = 0;
  // The activated value of a key; empty when the key has none.
  virtual std::string GetString(const std::string& key) = 0;
};

} // namespace pondle::platform
