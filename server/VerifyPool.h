#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pondle::server {

// A fixed number of threads playing replays, fed from a bounded queue. A full queue refuses work at once
// (the upload answers 503), so a flood of uploads holds at most workers + queue request threads and
// never the ones serving reads.
class VerifyPool {
public:
  VerifyPool(std::size_t workers, std::size_t queueLength);
  ~VerifyPool(); // finishes the queued jobs, then joins the workers
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

  // Queues a job; false (and the job is not run) when the queue is full.
  bool Submit(std::function<void()> job);
  // Jobs waiting for a worker now.
  std::size_t Waiting();

private:
  void Work();

  std::size_t queueLength_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0; // workers waiting for a job; a job handed to one of them does not wait
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace pondle::server
