#include "headless/DirectoryRemoteConfig.h"
#include <fstream>
#include <sstream>

namespace pondle::headless {

static const char* const kKeys[] = {"config", "level", "monster", "path", "obstacle"};

void DirectoryRemoteConfig::CheckDependencies(std::function<void(int)> done) {
  if (done) done(0);
}

void DirectoryRemoteConfig::Fetch(double, std::function<void(bool)> done) {
  std::map<std::string, std::string> texts;
  for (const char* key : kKeys) {
    std::ifstream in(directory_ + "/" + key + ".json", std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    texts[key] = ss.str();
  }
  {
    std::lock_guard lock(mutex_);
    fetched_ = std::move(texts);
  }
  if (done) done(true);
}

void DirectoryRemoteConfig::Activate(std::function<void(bool)> done) {
  {
    std::lock_guard lock(mutex_);
    active_ = fetched_;
  }
  if (done) done(true);
}

std::string DirectoryRemoteConfig::GetString(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = active_.find(key);
  return it == active_.end() ? std::string() : it->second;
}

} // namespace pondle::headless
