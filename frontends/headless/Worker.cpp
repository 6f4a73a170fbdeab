#include "headless/Worker.h"

namespace pondle::headless {

Worker::Worker() : thread_([this] { Run(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void Worker::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, the loop takes no further item, so work posted by the last running item is
    // dropped here.
    if (stopping_) return;
    pending_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void Worker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (pending_.empty() && !busy_); });
}

void Worker::Hold(bool held) {
  bool waiting;
  {
    std::lock_guard lock(mutex_);
    held_ = held;
    waiting = !pending_.empty();
  }
  // The thread sleeps on while nothing waits for it: the simulator releases it between every two ticks, and
  // waking it for nothing cost a hand-off between threads at every tick.
  if (!held && waiting) wake_.notify_all();
}

void Worker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!held_ && !pending_.empty()); });
    if (stopping_) break;
    std::function<void()> work = std::move(pending_.front());
    pending_.pop_front();
    busy_ = true;
    // Unlocked while it runs, so the work can call Post itself.
    lock.unlock();
    work();
    work = nullptr; // release what the work captured before reporting idle
    lock.lock();
    busy_ = false;
    if (pending_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

} // namespace pondle::headless
