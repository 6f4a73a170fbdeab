#pragma once
#include "Api.h"
#include "Settings.h"
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace pondle::server {

// The transport: cpp-httplib turns sockets into Requests for the Api and writes its Responses back. It
// holds no logic of its own beyond the limits it enforces before a body is read.
class HttpServer {
public:
  HttpServer(Api& api, const Settings& settings);
  ~HttpServer();

  // Binds host:port (port 0 picks a free one); the bound port, or -1 when binding failed.
  int Bind(const std::string& host, int port);
  // Serves until Stop; false when the server could not run.
  bool Serve();
  // Safe from any thread.
  void Stop();

private:
  Api& api_;
  std::unique_ptr<httplib::Server> server_;
};

} // namespace pondle::server
