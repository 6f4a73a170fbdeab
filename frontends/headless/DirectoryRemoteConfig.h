#pragma once
#include "platform/RemoteConfig.h"
#include <map>
#include <mutex>
#include <string>

namespace pondle::headless {

// The remote configuration served from a directory holding one <key>.json per key.
class DirectoryRemoteConfig : public platform::RemoteConfig {
public:
  explicit DirectoryRemoteConfig(std::string directory) : directory_(std::move(directory)) {}
  void CheckDependencies(std::function<void(int status)> done) override;
  void Fetch(double cacheExpirySeconds, std::function<void(bool ok)> done) override;
  void Activate(std::function<void(bool ok)> done) override;
  std::string GetString(const std::string& key) override;

private:
  std::string directory_;
  std::mutex mutex_;
  std::map<std::string, std::string> fetched_, active_;
};

} // namespace pondle::headless
