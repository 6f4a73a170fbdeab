#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pondle::server {

// The threads of one process that play queued uploads. Each asks `verifyNext` to verify the next upload
// of the shared queue, and when none waits sleeps until Nudge (an upload queued by this process) or until
// `poll` has passed (one queued by another process). With two workers or more the first takes only the
// runs of fresh tickets, so a flood of other runs never holds every worker.
class VerifyPool {
public:
  // `verifyNext(mostPriority)` verifies one upload of that priority or lower; false when none waited. It
  // may throw: the worker logs through `failed` and waits a poll before it asks again.
  VerifyPool(std::size_t workers, std::function<bool(std::int64_t mostPriority)> verifyNext,
             std::chrono::milliseconds poll, std::function<void(const std::string&)> failed = {});
  ~VerifyPool(); // lets the uploads under way finish, then joins the workers
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

  void Nudge();
  // Uploads this pool's workers have answered so far, and a wait until that count passes `seen` (or
  // `timeout`): what a caller waiting for an answer waits on instead of a clock.
  std::uint64_t Answered();
  void WaitAnswered(std::uint64_t seen, std::chrono::milliseconds timeout);
  // Waits until every worker has looked at the queue and found nothing to do.
  void WaitIdle();

private:
  void Work(std::int64_t mostPriority);

  std::function<bool(std::int64_t)> verifyNext_;
  std::chrono::milliseconds poll_;
  std::function<void(const std::string&)> failed_;
  std::mutex mutex_;
  std::condition_variable wake_, answered_;
  std::uint64_t nudges_ = 0, answeredCount_ = 0;
  std::size_t idle_ = 0; // workers asleep after finding nothing
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace pondle::server
