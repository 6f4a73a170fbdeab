#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace pondle::platform {

// Work handed to the main thread: posted from anywhere, run by the front-end before each frame.
class MainThreadQueue {
public:
  void Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
  }
  // Runs what was posted before this call; work posted while running waits for the next pump.
  void Pump() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(pending_);
    }
    for (auto& work : now) work();
  }

private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

} // namespace pondle::platform
