/*
 * Carries requests out on a worker and brings each response back through the main-thread queue.
 * Send posts the blocking Exchange to the worker, then PostAfter queues the callback for the main
 * thread. Faults are switched by name under a mutex, since the worker reads them while another
 * thread may set them.
 */
#include "headless/HttplibTransport.h"
#include "data/DocumentFetch.h"
#include "headless/BoundedHttpGet.h"
#include "online/ClientEntries.h"

namespace pondle::headless {

HttplibTransport::HttplibTransport(std::string baseUrl, platform::MainThreadQueue& mainThread)
    : baseUrl_(std::move(baseUrl)), mainThread_(mainThread) {
  // A base that does not split leaves the origin empty, which makes Exchange return a default
  // response without touching the network.
  if (!SplitHttpBase(baseUrl_, origin_, prefix_)) origin_.clear();
}

HttplibTransport::~HttplibTransport() = default;

void HttplibTransport::SetFault(const std::string& name, bool on) {
  std::lock_guard lock(mutex_);
  if (on)
    faults_.insert(name);
  else
    faults_.erase(name);
}

bool HttplibTransport::HasFault(const std::string& name) {
  std::lock_guard lock(mutex_);
  return faults_.count(name) != 0;
}

online::HttpTransport::Response HttplibTransport::Exchange(const Request& request) {
  Response response;
  if (origin_.empty() || HasFault("net-down")) return response;
  // The server's answer is not trusted either: its head and body are read only to their bounds.
  std::string retryAfter;
  DocumentAnswer answer =
      BoundedHttpExchange(origin_, request.method, prefix_ + request.path, request.token, request.body, MaxAnswerBytes,
                          TimeoutSeconds, &retryAfter, request.headers);
  // "net-lose-reply" is looked at only after the exchange, so the server may have acted on a
  // request whose caller sees no answer.
  if (!answer.answered || answer.cut || HasFault("net-lose-reply")) return response; // a cut answer reads as none
  response.status = answer.status;
  response.body = std::move(answer.body);
  if (!retryAfter.empty()) response.retryAfterSeconds = online::RetryAfterSeconds(retryAfter);
  return response;
}

void HttplibTransport::PostAfter(std::function<void()> work, int pumps) {
  std::weak_ptr<int> alive = alive_;
  mainThread_.Post([this, alive, pumps, work = std::move(work)]() mutable {
    // Work still queued when the transport is destroyed is dropped here, before `this` is used.
    if (alive.expired()) return;
    // Each run uses up one pump: with 3, the work is posted again twice and runs in the third job.
    if (pumps > 1)
      PostAfter(std::move(work), pumps - 1);
    else
      work();
  });
}

void HttplibTransport::Send(Request request, std::function<void(Response)> done) {
  std::weak_ptr<int> alive = alive_;
  worker_.Post([this, alive, request = std::move(request), done = std::move(done)]() mutable {
    Response response = Exchange(request);
    PostAfter(
        [response = std::move(response), done = std::move(done)] {
          if (done) done(response);
        },
        HasFault("net-slow") ? SlowAnswerPumps : 1);
  });
}

} // namespace pondle::headless
