#include "VerifyPool.h"
#include <exception>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace pondle::server {

namespace {
constexpr std::int64_t FreshOnly = 0; // the priority of a fresh ticket's runs
constexpr std::int64_t Any = 1 << 30;
} // namespace

VerifyPool::VerifyPool(std::size_t workers, std::function<bool(std::int64_t)> verifyNext,
                       std::chrono::milliseconds poll, std::function<void(const std::string&)> failed)
    : verifyNext_(std::move(verifyNext)), poll_(poll), failed_(std::move(failed)) {
  for (std::size_t i = 0; i < workers; ++i)
    workers_.emplace_back([this, most = i == 0 && workers > 1 ? FreshOnly : Any] {
      // Playing a replay is long and can wait: when cores are short, requests go first. On Linux the
      // niceness of a thread is its own.
      setpriority(PRIO_PROCESS, 0, 10);
      Work(most);
    });
}

VerifyPool::~VerifyPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void VerifyPool::Nudge() {
  {
    std::lock_guard lock(mutex_);
    ++nudges_;
  }
  wake_.notify_all();
}

std::uint64_t VerifyPool::Answered() {
  std::lock_guard lock(mutex_);
  return answeredCount_;
}

void VerifyPool::WaitAnswered(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  answered_.wait_for(lock, timeout, [&] { return answeredCount_ > seen || stopping_; });
}

void VerifyPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return idle_ == workers_.size() || stopping_; });
}

void VerifyPool::Work(std::int64_t mostPriority) {
  for (;;) {
    std::uint64_t nudges;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      nudges = nudges_;
    }
    bool verified = false;
    try {
      verified = verifyNext_(mostPriority);
    } catch (const std::exception& e) {
      if (failed_) failed_(std::string("verification worker: ") + e.what());
    }
    std::unique_lock lock(mutex_);
    if (verified) {
      ++answeredCount_;
      answered_.notify_all();
      continue;
    }
    // Nothing waited (or the storage failed): sleep until this process queues one or a poll passes.
    ++idle_;
    answered_.notify_all();
    wake_.wait_for(lock, poll_, [&] { return stopping_ || nudges_ != nudges; });
    --idle_;
  }
}

} // namespace pondle::server
