#pragma once
#include "online/HttpTransport.h"
#include "platform/memory/MainThreadQueue.h"
#include <functional>
#include <map>
#include <string>

namespace pondle::web {

// Requests to the game's server through the page's fetch; answers run on the main thread before the
// next frame. The page gives up on a request after TimeoutSeconds and reports it as no answer.
class FetchTransport : public online::HttpTransport {
public:
  static constexpr double TimeoutSeconds = 10;

  FetchTransport(std::string baseUrl, platform::MainThreadQueue& mainThread);
  void Send(Request request, std::function<void(Response)> done) override;
  std::string BaseUrl() const override { return baseUrl_; }

  // from the page, when a request is over (status 0: no answer)
  void Finished(int request, int status, const std::string& body, const std::string& retryAfter);

private:
  std::string baseUrl_;
  platform::MainThreadQueue& mainThread_;
  int nextRequest_ = 1;
  std::map<int, std::function<void(Response)>> pending_;
};

} // namespace pondle::web
