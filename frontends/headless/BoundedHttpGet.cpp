/*
 * Runs one HTTP request to its end on the calling thread. A shared Exchange looks the host up
 * unless it is a numeric address, connects, writes the request and reads the answer piece by
 * piece. It ends in Done or Fail, which leave the result in the exchange and close the stream.
 * Each step's handler holds a shared pointer to the exchange, so it lives as long as a step is
 * pending. BoundedHttpExchange splits the origin, drives the io_context and limits the total time.
 */
#include "headless/BoundedHttpGet.h"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>

namespace pondle::headless {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint32_t HeadLimit = 64 * 1024;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The exchange as a chain of asynchronous steps, each with its own deadline, run to its end on one io_context.
struct Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(asio::io_context& io, std::chrono::milliseconds step, std::size_t maxBytes)
      : resolver(io), stream(io), step(step), maxBytes(maxBytes) {
    parser.header_limit(HeadLimit);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max()); // held to maxBytes + 1 here: a cut keeps what came
  }

  void Start(const std::string& host, const std::string& port, http::verb method, const std::string& target,
             const std::string& token, const std::string& body, const Headers& headers) {
    request = {method, target, 11};
    request.set(http::field::host, host);
    request.set(http::field::connection, "close");
    if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
    // set() replaces a field of the same name, so a header given here overrides the host,
    // connection or authorization above, while the JSON content type below overrides the caller's.
    for (const auto& [name, value] : headers) request.set(name, value);
    if (!body.empty() || method != http::verb::get) {
      request.set(http::field::content_type, "application/json");
      request.body() = body;
    }
    // Derives the length header from the body, so it has to follow the body's assignment.
    request.prepare_payload();
    // An address needs no lookup (the lookup runs on a thread of its own).
    beast::error_code numeric;
    asio::ip::address address = asio::ip::make_address(host, numeric);
    unsigned long portNumber = std::strtoul(port.c_str(), nullptr, 10);
    // Port "8080" passes; "http" parses to 0 and "70000" is out of range, so those go to the
    // resolver even with a numeric host.
    if (!numeric && portNumber > 0 && portNumber < 65536) {
      Connect(tcp::resolver::results_type::create(tcp::endpoint(address, std::uint16_t(portNumber)), host, port));
      return;
    }
    resolver.async_resolve(host, port,
                           [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                             if (ec) return self->Fail(ec);
                             self->Connect(found);
                           });
  }

  void Connect(const tcp::resolver::results_type& endpoints) {
    stream.expires_after(step);
    stream.async_connect(endpoints, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
      if (ec) return self->Fail(ec);
      // The deadline counts from the moment it is set, so the write needs a new one or it would
      // get only what the connect left over.
      self->stream.expires_after(self->step);
      http::async_write(self->stream, self->request, [self](beast::error_code ec, std::size_t) {
        if (ec) return self->Fail(ec);
        self->ReadSome();
      });
    });
  }

  void ReadSome() {
    // Each read gets a full step again, so a server that keeps trickling bytes is stopped by the
    // limit on the whole exchange, not by this one.
    stream.expires_after(step);
    http::async_read_some(stream, buffer, parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->parser.is_header_done()) {
        self->answer.status = int(self->parser.get().result_int());
        std::string& body = self->parser.get().body();
        // Checked before `ec`, so an overlong body counts as cut even if the same read also
        // failed. With maxBytes 100, a body of 100 bytes reads on, while 150 bytes are trimmed to
        // 101 and end the exchange.
        if (body.size() > self->maxBytes) {
          body.resize(self->maxBytes + 1);
          return self->Done(true);
        }
      }
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return self->Fail(ec);
      if (self->parser.is_done()) return self->Done(false);
      self->ReadSome();
    });
  }

  void Done(bool cut) {
    answer.answered = true;
    answer.cut = cut;
    answer.body = std::move(parser.get().body());
    retryAfter = std::string(parser.get()[http::field::retry_after]);
    Close();
  }
  void Fail(beast::error_code ec) {
    answer.answered = false;
    answer.failure = ec == beast::error::timeout ? "timed out" : ec.message();
    Close();
  }
  // Errors are ignored because the socket may never have connected. Closing also makes a pending
  // connect, write or read complete with an error.
  void Close() {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.close();
  }

  tcp::resolver resolver;
  beast::tcp_stream stream;
  std::chrono::milliseconds step;
  std::size_t maxBytes;
  http::request<http::string_body> request;
  beast::flat_buffer buffer{HeadLimit};
  http::response_parser<http::string_body> parser;
  DocumentAnswer answer;
  std::string retryAfter;
};

} // namespace

DocumentAnswer BoundedHttpGet(const std::string& origin, const std::string& path, std::size_t maxBytes,
                              double timeoutSeconds) {
  return BoundedHttpExchange(origin, "GET", path, {}, {}, maxBytes, timeoutSeconds);
}

DocumentAnswer BoundedHttpExchange(const std::string& origin, const std::string& method, const std::string& path,
                                   const std::string& token, const std::string& body, std::size_t maxBytes,
                                   double timeoutSeconds, std::string* retryAfter, const Headers& headers) {
  DocumentAnswer answer;
  std::string hostPort = origin.rfind("http://", 0) == 0 ? origin.substr(7) : origin;
  std::string host = hostPort, port = "80";
  // The last colon starts the port unless a ']' follows it: "[::1]:8080" gives host "[::1]" and
  // port "8080", while "[::1]" stays whole with port 80.
  if (std::size_t colon = hostPort.rfind(':');
      colon != std::string::npos && hostPort.find(']', colon) == std::string::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Fractions of a millisecond are cut off, so 0.0004 s would become 0; the floor keeps every step
  // at 1 ms or more.
  auto step = std::chrono::milliseconds(std::max<long long>(1, (long long)(timeoutSeconds * 1000)));
  asio::io_context io;
  auto exchange = std::make_shared<Exchange>(io, step, maxBytes);
  exchange->Start(host, port, http::string_to_verb(method), path.empty() ? "/" : path, token, body, headers);
  // The name lookup has no deadline of its own: the whole exchange has one, a few steps long.
  io.run_for(step * 4);
  // run_for stops the context when it runs out of work, so a context not stopped here still has a
  // step pending after four steps' time (20 s for a 5 s timeout).
  if (!io.stopped()) {
    exchange->answer = DocumentAnswer{};
    exchange->answer.failure = "timed out";
    exchange->resolver.cancel();
    exchange->Close();
    io.restart();
    // Gives the cancelled handlers up to 100 ms to run and release their hold on the exchange.
    io.run_for(std::chrono::milliseconds(100));
  }
  // Without an answer the caller's string is emptied, so no value from an earlier call stays in
  // it.
  if (retryAfter) *retryAfter = exchange->answer.answered ? exchange->retryAfter : std::string();
  return exchange->answer;
}

} // namespace pondle::headless
