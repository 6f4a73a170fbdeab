// pondle-server-beast-hello: the smallest Boost.Beast server worth comparing with, for
// server/load/bench-http.sh. It answers every request with a fixed text on kept-open connections, on
// --threads threads running one io_context, and does nothing else (no log, no limits, no storage).
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Read and Answer take turns: each completion handler starts the other step, so a session has one
// operation pending at a time and its handlers don't overlap, whichever thread runs them. Every
// handler holds a shared_ptr to the session. After an error, or a response without keep-alive,
// nothing new is started, the last reference goes and the socket closes with it.
class Session : public std::enable_shared_from_this<Session> {
public:
  explicit Session(tcp::socket socket) : stream_(std::move(socket)) {}
  void Read() {
    // Cleared for the next message, while buffer_ is kept because it may already hold bytes of the
    // following request.
    request_ = {};
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (!e) self->Answer();
    });
  }

private:
  void Answer() {
    response_ = {};
    response_.result(http::status::ok);
    response_.version(request_.version());
    response_.set(http::field::content_type, "text/plain");
    response_.body() = "hello";
    response_.keep_alive(request_.keep_alive());
    // Derives Content-Length from the body, 5 for "hello", so it has to come after the body is
    // set.
    response_.prepare_payload();
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (!e && self->response_.keep_alive()) self->Read();
    });
  }
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

void Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept([&acceptor](beast::error_code e, tcp::socket socket) {
    if (!e) {
      socket.set_option(tcp::no_delay(true));
      // Read calls shared_from_this, which needs a shared_ptr owning the session already.
      std::make_shared<Session>(std::move(socket))->Read();
    }
    Accept(acceptor);
  });
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: pondle-server-beast-hello PORT THREADS\n");
    return 2;
  }
  int threads = std::max(1, std::atoi(argv[2]));
  asio::io_context io(threads);
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1]))});
  std::printf("listening on http://127.0.0.1:%d\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  Accept(acceptor);
  asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&io](beast::error_code, int) { io.stop(); });
  std::vector<std::thread> pool;
  // Starts at 1 because the main thread runs the context too: THREADS 4 makes three here.
  for (int i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : pool) t.join();
}
