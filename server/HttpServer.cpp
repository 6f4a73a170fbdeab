#include "HttpServer.h"
#include "Crypto.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pondle::server {

namespace {
// Unique within the process and unlikely to repeat across restarts: a random prefix and a counter.
std::string NextRequestId() {
  static const std::string prefix = crypto::Sha256Hex(crypto::RandomBytes(8)).substr(0, 8);
  static std::atomic<std::uint64_t> counter{0};
  return prefix + "-" + std::to_string(++counter);
}

const char* Reason(int status) {
  switch (status) {
  case 400:
    return "bad request";
  case 404:
    return "no such path";
  case 413:
    return "body too large";
  case 414:
    return "request line too long";
  default:
    return "request refused";
  }
}
} // namespace

HttpServer::HttpServer(Api& api, const Settings& settings, HttpHooks hooks, std::vector<AddressRange> trustedProxies)
    : api_(api), hooks_(std::move(hooks)), trustedProxies_(std::move(trustedProxies)),
      server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  std::size_t threads = std::size_t(settings.http_threads);
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_keep_alive_timeout(settings.keep_alive_seconds);
  s.set_keep_alive_max_count(1000);
  s.set_read_timeout(settings.io_timeout_seconds, 0);
  s.set_write_timeout(settings.io_timeout_seconds, 0);
  s.set_payload_max_length(std::size_t(std::max(settings.body_limit, settings.replay_body_limit)));

  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const char* refused = nullptr;
    // A compressed body could unpack to far more than the body limit allows: only plain bodies are read.
    std::string encoding = req.get_header_value("Content-Encoding");
    if (!encoding.empty() && encoding != "identity") refused = "Content-Encoding: send the body uncompressed";
    // httplib would cap a form body at 8 KB and mix its fields into the query: bodies are JSON.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
      refused = "Content-Type: send application/json";
    if (!refused) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 400;
    res.set_content(nlohmann::json{{"error", refused}}.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });

  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    auto started = std::chrono::steady_clock::now();
    Request request;
    request.method = req.method;
    request.path = req.path;
    for (const auto& [key, value] : req.params) request.query.emplace(key, value);
    request.authorization = req.get_header_value("Authorization");
    request.origin = req.get_header_value("Origin");
    request.remoteAddress = ClientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), trustedProxies_);
    request.body = req.body;
    Response response = api_.Handle(request);
    res.status = response.status;
    for (const auto& [name, value] : response.headers) res.set_header(name, value);
    if (response.status != 204) res.set_content(response.body, response.contentType.c_str());
    std::string id = NextRequestId();
    res.set_header("X-Request-Id", id);
    if (hooks_.requestDone) {
      HttpHooks::Exchange exchange{
          id,
          request.method,
          request.path,
          response.status,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
          req.remote_addr,
          request.remoteAddress,
          response.route,
          response.player};
      hooks_.requestDone(exchange);
    }
  };
  s.Get(".*", handle);
  s.Put(".*", handle);
  s.Post(".*", handle);
  s.Options(".*", handle);
  s.Delete(".*", handle);
  s.Patch(".*", handle);

  // What httplib refuses by itself (an oversized body, a bad request line) still answers in JSON.
  s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(nlohmann::json{{"error", Reason(res.status)}}.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));
}

HttpServer::~HttpServer() = default;

int HttpServer::Bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host.c_str());
  return server_->bind_to_port(host.c_str(), port) ? port : -1;
}

bool HttpServer::Serve() { return server_->listen_after_bind(); }

void HttpServer::Stop() { server_->stop(); }

} // namespace pondle::server
