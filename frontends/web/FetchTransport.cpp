/*
 * Numbers each request, hands it to the page and keeps its callback until Finished brings the
 * answer under that number, which then goes through the main-thread queue.
 */
#include "web/FetchTransport.h"
#include "online/ClientEntries.h"
#include "web/WebBridge.h"

namespace pondle::web {

// Send joins base and path as they are, so trailing slashes go: "/api//" becomes "/api".
FetchTransport::FetchTransport(std::string baseUrl, platform::MainThreadQueue& mainThread)
    : baseUrl_(std::move(baseUrl)), mainThread_(mainThread) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

void FetchTransport::Send(Request request, std::function<void(Response)> done) {
  int id = nextRequest_++;
  // Stored before the page is called, so even an immediate answer finds its callback.
  pending_[id] = std::move(done);
  std::string url = baseUrl_ + request.path;
  std::string headers;
  for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\n";
  pondle_js_http(id, request.method.c_str(), url.c_str(), request.token.c_str(), request.body.c_str(), headers.c_str(),
                 int(TimeoutSeconds * 1000));
}

void FetchTransport::Finished(int request, int status, const std::string& body, const std::string& retryAfter) {
  auto it = pending_.find(request);
  // A number unknown or already answered is ignored, so a callback is queued at most once.
  if (it == pending_.end()) return;
  auto done = std::move(it->second);
  pending_.erase(it);
  Response response{status, body, online::RetryAfterSeconds(retryAfter)};
  mainThread_.Post([done = std::move(done), response = std::move(response)] {
    if (done) done(response);
  });
}

} // namespace pondle::web
