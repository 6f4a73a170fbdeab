#pragma once
#include "platform/AppServices.h"
#include <string>
#include <utility>
#include <vector>

namespace pondle::web {

// The page as the application: its version comes from the build; quitting shows a goodbye screen.
class WebAppServices : public platform::AppServices {
public:
  explicit WebAppServices(std::string version) : version_(std::move(version)) {}
  std::string Version() override { return version_; }
  void OpenURL(const std::string& url) override;
  void Quit() override;
  // navigator.vibrate where the browser has it; kept for the snapshot either way.
  void Vibrate(int milliseconds) override;
  bool QuitRequested() const { return quit_; }
  const std::vector<std::string>& OpenedUrls() const { return opened_; }
  std::vector<int> TakeVibrations() { return std::exchange(vibrations_, {}); }

private:
  std::string version_;
  bool quit_ = false;
  std::vector<std::string> opened_; // every address asked for, for the page's snapshot
  std::vector<int> vibrations_;
};

} // namespace pondle::web
