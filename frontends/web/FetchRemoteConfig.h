#pragma once
#include "platform/RemoteConfig.h"
#include "platform/memory/MainThreadQueue.h"
#include <functional>
#include <map>
#include <string>

namespace pondle::web {

// The remote configuration: the documents config/<key>.json fetched from the page's own origin.
// Completions run on the main thread before the next frame.
class FetchRemoteConfig : public platform::RemoteConfig {
public:
  explicit FetchRemoteConfig(platform::MainThreadQueue& mainThread) : mainThread_(mainThread) {}
  void CheckDependencies(std::function<void(int status)> done) override;
  void Fetch(double cacheExpirySeconds, std::function<void(bool ok)> done) override;
  void Activate(std::function<void(bool ok)> done) override;
  std::string GetString(const std::string& key) override;

  // from the page, as each document arrives and when the fetch is over
  void Arrived(int request, const std::string& key, const std::string& text);
  void Finished(int request, bool ok);

private:
  platform::MainThreadQueue& mainThread_;
  int nextRequest_ = 1;
  std::map<int, std::function<void(bool)>> pending_;
  std::map<int, std::map<std::string, std::string>> arriving_;
  std::map<std::string, std::string> fetched_, active_;
};

} // namespace pondle::web
