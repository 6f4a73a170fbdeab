#pragma once
#include <exception>
#include <functional>
#include <mutex>
#include <string>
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
  // As Pump, for a front-end's frame loop: work that throws is handed to `failed` with what it said, and the
  // rest still runs (a completion that failed must not take the ones after it along).
  void Pump(const std::function<void(const std::string& what)>& failed) {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(pending_);
    }
    for (auto& work : now) {
      try {
        work();
      } catch (const std::exception& e) {
        failed(e.what());
      } catch (...) {
        failed("an exception of no known kind");
      }
    }
  }

private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

} // namespace pondle::platform
