#include "VerifyPool.h"
#include <sys/resource.h>
#include <unistd.h>

namespace pondle::server {

VerifyPool::VerifyPool(std::size_t workers, std::size_t queueLength) : queueLength_(queueLength) {
  for (std::size_t i = 0; i < workers; ++i)
    workers_.emplace_back([this] {
      // Playing a replay is long and can wait: when cores are short, requests go first. On Linux the
      // niceness of a thread is its own.
      setpriority(PRIO_PROCESS, 0, 10);
      Work();
    });
}

VerifyPool::~VerifyPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool VerifyPool::Submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= queueLength_ + idle_) return false;
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

std::size_t VerifyPool::Waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size() > idle_ ? queue_.size() - idle_ : 0;
}

void VerifyPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

} // namespace pondle::server
