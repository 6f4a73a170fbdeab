#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pondle::headless {

// One background thread that runs posted work in order. Work may post further work.
class Worker {
public:
  Worker();
  // Lets the running work finish, drops what is still waiting, and joins the thread.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(std::function<void()> work);
  // Blocks until everything posted so far, and everything that work posts in turn, has run.
  // Never call it while held with work waiting.
  void WaitIdle();
  // While held, posted work waits and nothing new starts (the work running goes on to its end).
  void Hold(bool held);

private:
  void Run();
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  bool held_ = false;
  std::thread thread_; // last: starts once the rest is ready
};

} // namespace pondle::headless
