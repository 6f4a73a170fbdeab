#pragma once
#include "Address.h"
#include "Api.h"
#include "Settings.h"
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pondle::server {

// What the transport tells an observer (metrics, request logs) about its traffic. Every member may be left
// empty. They are called on transport threads, from many at once, and must not block.
struct HttpHooks {
  struct Exchange {
    std::string requestId; // also sent back to the client as X-Request-Id
    std::string method;
    std::string path; // without the query
    int status = 0;
    double milliseconds = 0; // from the request read whole to its answer handed to the socket
    std::string peer;        // the connecting address
    std::string client;      // the address the limits count: the peer, or the one a trusted proxy forwarded
    // The Api's route pattern ("/v1/saves/{name}", "unmatched") and the player the request named, if any.
    std::string route;
    std::optional<std::int64_t> player;
  };
  // After each answered request.
  std::function<void(const Exchange&)> requestDone;
  // After a connection opened (change +1) or closed (-1); `open` counts the connections open after it.
  std::function<void(int change, std::size_t open)> connection;
};

// The transport (Boost.Beast on Asio): turns sockets into Requests for the Api and writes its Responses
// back. It holds no logic of its own beyond the limits it enforces before a body is read (a deadline for
// a whole request, connections per address, body framing and size) and the client address it reports.
class HttpServer {
public:
  // `trustedProxies`: peers whose X-Forwarded-For names the client (a site server in front of this one).
  HttpServer(Api& api, const Settings& settings, HttpHooks hooks = {}, std::vector<AddressRange> trustedProxies = {});
  ~HttpServer();

  // Binds host:port (port 0 picks a free one); the bound port, or -1 when binding failed.
  int Bind(const std::string& host, int port);
  // Serves until Stop has drained it; false when the server could not run.
  bool Serve();
  // Stops taking connections, closes the idle ones and lets the others finish their request, for at
  // most `drain_seconds`; then Serve closes what is left and returns. Safe from any thread.
  void Stop();
  // Whether the transport's threads take work: true once a task posted to them has run within `within`. Some
  // I/O threads are always kept from waiting on storage, so a false answer is a server that no longer serves
  // (for a service manager's watchdog), not a slow database. Safe from any thread.
  bool Responsive(std::chrono::milliseconds within);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace pondle::server
