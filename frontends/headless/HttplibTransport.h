#pragma once
#include "headless/Worker.h"
#include "online/HttpTransport.h"
#include "platform/memory/MainThreadQueue.h"
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pondle::headless {

// Requests to the server, one at a time on a worker thread of its own (each on a connection of its own, its answer
// read only to its bounds: headless/BoundedHttpGet.h), answered on the
// main-thread queue. Only plain http:// base URLs (a server on this machine or the local network).
//
// Faults (pondle-sim --fault or the fault command): "net-down" (no request leaves this machine: every
// answer is "no answer"), "net-lose-reply" (requests reach the server, but their answers are lost) and
// "net-slow" (each answer is handed on SlowAnswerPumps pumps of the main thread late, as a bad line
// delivers it: at a pump a tick, as pondle-sim does, three seconds of game time).
class HttplibTransport : public online::HttpTransport {
public:
  static constexpr double TimeoutSeconds = 5;
  static constexpr std::size_t MaxAnswerBytes = 4 << 20; // no answer of the server comes near it
  static constexpr int SlowAnswerPumps = 180;

  HttplibTransport(std::string baseUrl, platform::MainThreadQueue& mainThread);
  ~HttplibTransport() override;

  void Send(Request request, std::function<void(Response)> done) override;
  std::string BaseUrl() const override { return baseUrl_; }

  // Blocks until every request sent so far has been answered (its completion posted).
  void WaitIdle() { worker_.WaitIdle(); }
  void SetFault(const std::string& name, bool on);
  // Whether `name` is one of this transport's faults.
  static bool IsFault(const std::string& name) {
    return name == "net-down" || name == "net-lose-reply" || name == "net-slow";
  }

private:
  bool HasFault(const std::string& name);
  Response Exchange(const Request& request);
  // Hands `work` to the main thread at its `pumps`-th pump from now.
  void PostAfter(std::function<void()> work, int pumps);

  std::string baseUrl_, origin_, prefix_;
  platform::MainThreadQueue& mainThread_;
  std::mutex mutex_;
  std::set<std::string> faults_;
  // Completions still queued when the transport goes away must not run.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Worker worker_; // last: joined before the members its work uses go away
};

} // namespace pondle::headless
