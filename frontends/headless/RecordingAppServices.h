#pragma once
#include "platform/AppServices.h"
#include <string>
#include <vector>

namespace pondle::headless {

// Application services that only record what the game asked for.
class RecordingAppServices : public platform::AppServices {
public:
  std::string version = "1.0.0";
  int versionQueries = 0;
  std::vector<std::string> openedUrls;
  bool quitRequested = false;

  std::string Version() override {
    ++versionQueries;
    return version;
  }
  void OpenURL(const std::string& url) override { openedUrls.push_back(url); }
  void Quit() override { quitRequested = true; }
};

} // namespace pondle::headless
