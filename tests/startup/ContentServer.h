#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <string>
#include <thread>

namespace pondle::fixtures {

// Serves the files of a directory under /config/ on 127.0.0.1, on a free port, for as long as it lives.
// The document `endlessKey`, when given, is an answer of spaces that never ends.
class ContentServer {
public:
  explicit ContentServer(std::string directory, std::string endlessKey = "")
      : directory_(std::move(directory)), endlessKey_(std::move(endlessKey)) {
    server_.Get(R"(/config/([a-z]+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (failing) {
        res.status = 500;
        return;
      }
      if (req.matches[1].str() == endlessKey_) {
        res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
          static const std::string spaces(64 * 1024, ' ');
          return sink.write(spaces.data(), spaces.size()); // false once the client has gone
        });
        return;
      }
      std::ifstream in(directory_ + "/" + req.matches[1].str() + ".json", std::ios::binary);
      if (!in) {
        res.status = 404;
        return;
      }
      std::ostringstream ss;
      ss << in.rdbuf();
      res.set_content(ss.str(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only takes effect on a running server.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ContentServer() {
    server_.stop();
    thread_.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config"; }

  std::atomic<int> requests{0};
  std::atomic<bool> failing{false}; // answer every request with 500

private:
  std::string directory_;
  std::string endlessKey_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

} // namespace pondle::fixtures
