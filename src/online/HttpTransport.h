#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pondle::online {

// Requests to the game's server, answered later on the main thread. A front-end supplies the carrier
// (cpp-httplib on a worker natively, the page's fetch in the browser); the services above it only see
// statuses and bodies.
class HttpTransport {
public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Request {
    std::string method; // "GET", "POST", "PUT"
    std::string path;   // from the server's base, starting with "/v1/"
    std::string body;   // JSON, or empty
    std::string token;  // sent as a bearer token when not empty; never logged
    Headers headers;    // more of the request's own headers, by name and value, sent as they are
  };
  struct Response {
    int status = 0; // 0: no answer (unreachable, timed out, cut off)
    std::string body;
    int retryAfterSeconds = 0; // from a Retry-After header, 0 when absent
  };

  virtual ~HttpTransport() = default;
  // Sends `request`; `done` runs once, on the main thread, never inside this call.
  virtual void Send(Request request, std::function<void(Response)> done) = 0;
  // The server's base URL, for the log and the snapshot.
  virtual std::string BaseUrl() const = 0;
};

} // namespace pondle::online
