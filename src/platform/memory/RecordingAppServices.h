#pragma once
#include "PondleVersion.h"
#include "platform/AppServices.h"
#include <string>
#include <utility>
#include <vector>

namespace pondle::platform {

// Application services that only record what the game asked for.
class RecordingAppServices : public platform::AppServices {
public:
  std::string version = PONDLE_VERSION;
  int versionQueries = 0;
  std::vector<std::string> openedUrls;
  bool quitRequested = false;
  std::vector<int> vibrations; // lengths asked for, in milliseconds, since the last snapshot took them

  std::string Version() override {
    ++versionQueries;
    return version;
  }
  void OpenURL(const std::string& url) override { openedUrls.push_back(url); }
  void Quit() override { quitRequested = true; }
  void Vibrate(int milliseconds) override {
    if (vibrations.size() < 1000) vibrations.push_back(milliseconds);
  }
  std::vector<int> TakeVibrations() { return std::exchange(vibrations, {}); }
};

} // namespace pondle::platform
