#include "headless/HttplibTransport.h"
#include "data/DocumentFetch.h"
#include "online/ClientEntries.h"
#include <chrono>
#include <cstdlib>
#include <httplib.h>

namespace pondle::headless {

struct HttplibTransport::Connection {
  std::unique_ptr<httplib::Client> client;
};

HttplibTransport::HttplibTransport(std::string baseUrl, platform::MainThreadQueue& mainThread)
    : baseUrl_(std::move(baseUrl)), mainThread_(mainThread), connection_(std::make_unique<Connection>()) {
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
  if (!connection_->client) {
    auto client = std::make_unique<httplib::Client>(origin_);
    auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(TimeoutSeconds));
    client->set_connection_timeout(timeout);
    client->set_read_timeout(timeout);
    client->set_write_timeout(timeout);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true); // a request goes out whole at once instead of waiting for a delayed ACK
    connection_->client = std::move(client);
  }
  httplib::Client& client = *connection_->client;
  httplib::Headers headers;
  if (!request.token.empty()) headers.emplace("Authorization", "Bearer " + request.token);
  std::string path = prefix_ + request.path;
  auto exchange = [&]() -> httplib::Result {
    if (request.method == "POST") return client.Post(path, headers, request.body, "application/json");
    if (request.method == "PUT") return client.Put(path, headers, request.body, "application/json");
    return client.Get(path, headers);
  };
  httplib::Result result = exchange();
  if (!result) {
    // A broken keep-alive connection is made again at the next request.
    connection_->client.reset();
    return response;
  }
  if (HasFault("net-lose-reply")) return response;
  response.status = result->status;
  response.body = result->body;
  if (result->has_header("Retry-After"))
    response.retryAfterSeconds = online::RetryAfterSeconds(result->get_header_value("Retry-After"));
  return response;
}

void HttplibTransport::Send(Request request, std::function<void(Response)> done) {
  std::weak_ptr<int> alive = alive_;
  worker_.Post([this, alive, request = std::move(request), done = std::move(done)]() mutable {
    Response response = Exchange(request);
    mainThread_.Post([alive, response = std::move(response), done = std::move(done)] {
      if (!alive.expired() && done) done(response);
    });
  });
}

} // namespace pondle::headless
