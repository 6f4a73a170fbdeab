#include "HttpServer.h"
#include "Crypto.h"
#include "HttpRequestHead.h"
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>

namespace pondle::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Unique within the process and unlikely to repeat across restarts: a random prefix and a counter.
std::string NextRequestId() {
  static const std::string prefix = crypto::Sha256Hex(crypto::RandomBytes(8)).substr(0, 8);
  static std::atomic<std::uint64_t> counter{0};
  return prefix + "-" + std::to_string(++counter);
}

std::string JsonError(const std::string& message) { return nlohmann::json{{"error", message}}.dump(); }

// The open file limit bounds the connections: raised to what the system allows this process.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

} // namespace

// Everything the transport owns. Sockets are served by a few I/O threads: a connection costs a socket, a
// small buffer and a timer, whatever it does, so idle or trickling clients hold no thread. A request read
// whole is answered by Api::Handle (which may wait on storage, never on a replay being played) on the I/O
// thread that read it while most I/O threads are free; otherwise it goes to a handler thread, which hands
// the answer back to the connection's strand to be written.
struct HttpServer::Impl {
  class Connection;

  Impl(Api& api, const Settings& settings, HttpHooks hooks, std::vector<AddressRange> trusted)
      : api(api), settings(settings), hooks(std::move(hooks)), trusted(std::move(trusted)),
        inlineTurns(settings.io_threads - std::max<std::int64_t>(1, settings.io_threads / 4)),
        io(int(settings.io_threads)), acceptor(io), handlers(std::size_t(settings.http_threads)), drainTimer(io),
        retryAccept(io) {}

  void Accept();
  bool Opened(const std::shared_ptr<Connection>& connection);
  void Closed(Connection& connection);
  void BeginDrain();
  void CloseEverything();
  // Whether the calling I/O thread may answer a request itself. Most requests cost a few short storage
  // calls, and answering them where they were read saves two thread switches each. But a storage call can
  // wait (for the writer's turn, a free connection, a slow disk or database), so some I/O threads are
  // always kept for the sockets: past that many at once, requests go to the handler threads as before.
  // The transport keeps taking work however slow the storage is, and its watchdog keeps its meaning.
  bool TakeInlineTurn() {
    if (inlineTurns <= 0) return false;
    if (inlineBusy.fetch_add(1, std::memory_order_relaxed) < inlineTurns) return true;
    inlineBusy.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  struct InlineTurn {
    Impl& server;
    ~InlineTurn() { server.inlineBusy.fetch_sub(1, std::memory_order_relaxed); }
  };
  bool Trusted(const std::string& address) const {
    for (const AddressRange& range : trusted)
      if (range.Contains(address)) return true;
    return false;
  }

  Api& api;
  const Settings settings;
  const HttpHooks hooks;
  const std::vector<AddressRange> trusted;

  // Declared before the I/O context: connections still queued in it when it goes report their close here.
  std::mutex mutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> open;
  std::unordered_map<std::string, int> perAddress; // by LimitKey of the peer
  bool draining = false;
  bool stopped = false; // the I/O threads are done: connections freed from here on post nothing

  // I/O threads answering a request themselves now, and how many may at once.
  std::atomic<std::int64_t> inlineBusy{0};
  const std::int64_t inlineTurns;

  asio::io_context io;
  tcp::acceptor acceptor;
  asio::thread_pool handlers;
  asio::steady_timer drainTimer;
  asio::steady_timer retryAccept;
};

class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(Impl& server, tcp::socket socket, std::string peer, bool trustedPeer)
      : server_(server), stream_(std::move(socket)), peer_(std::move(peer)), peerKey_(LimitKey(peer_)),
        trustedPeer_(trustedPeer) {}
  ~Connection() { server_.Closed(*this); }

  const std::string& PeerKey() const { return peerKey_; }
  bool TrustedPeer() const { return trustedPeer_; }

  void Start() { WaitForRequest(std::chrono::seconds(server_.settings.request_seconds)); }

  // From the drain: an idle connection closes now, a busy one after its answer.
  void Drain() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      self->closeAfterAnswer_ = true;
      if (self->idle_) self->Close();
    });
  }
  void CloseNow() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

private:
  // Waits for the first byte of a request (for `idle` at most), then reads it whole within the deadline.
  void WaitForRequest(std::chrono::seconds idle) {
    if (buffer_.size() > 0) return ReadHeader(); // a pipelined request already waits in the buffer
    idle_ = true;
    stream_.expires_after(idle);
    stream_.async_read_some(buffer_.prepare(2048), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->idle_ = false;
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->ReadHeader();
    });
  }

  void ReadHeader() {
    if (closeAfterAnswer_ && !started_) return Close();
    started_ = true;
    request_ = Request{};
    requestId_ = NextRequestId();
    // One deadline for the whole request, headers and body: a client sending a byte now and then still
    // has to finish in time.
    requestDeadline_ = SteadyClock::now() + std::chrono::seconds(server_.settings.request_seconds);
    stream_.expires_at(requestDeadline_);
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(std::uint64_t(std::max(server_.settings.body_limit, server_.settings.replay_body_limit)));
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Refuse(ec);
      self->CheckHeader();
    });
  }

  void CheckHeader() {
    std::optional<std::uint64_t> length;
    if (parser_->content_length()) length = *parser_->content_length();
    HeadCheck check = ReadHead(parser_->get(), peer_, server_.trusted, server_.settings, length, request_);
    if (check.status) return Answer(*check.status, JsonError(check.error), true);
    parser_->body_limit(std::uint64_t(check.bodyLimit));
    if (!request_.replayDigest.empty() || !request_.gameKey.empty()) return AnswerHead(check.expectContinue);
    ReadBodyAfter(check.expectContinue);
  }

  // An upload whose headers name its text or game: when the Api knows it already, it is answered from the
  // head, and its body is never looked at.
  void AnswerHead(bool expectContinue) {
    Dispatch(
        [this] {
          auto started = SteadyClock::now();
          std::optional<Response> response = server_.api.HandleHead(request_);
          if (response) Report(*response, started);
          return response;
        },
        [this, expectContinue](std::optional<Response> response) {
          if (!response) return ReadBodyAfter(expectContinue);
          if (expectContinue || !parser_->content_length()) {
            // The client waits to be asked for the body, or sends it in chunks: it is never read.
            parser_.reset();
            unreadInput_ = true;
            return Write(*response, true);
          }
          // The body is on its way already: the answer goes first, then the body is read past, never
          // looked at, and the connection kept (cheaper than closing it and the client opening another).
          bodyToSkip_ = true;
          Write(*response, !parser_->get().keep_alive());
        });
  }

  void SkipBody() {
    bodyToSkip_ = false;
    stream_.expires_at(requestDeadline_);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->parser_.reset();
      if (ec) return self->Close();
      self->started_ = false;
      self->WaitForRequest(std::chrono::seconds(self->server_.settings.keep_alive_seconds));
    });
  }

  void ReadBodyAfter(bool expectContinue) {
    if (expectContinue) {
      auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      return http::async_write(stream_, *proceed,
                               [self = shared_from_this(), proceed](beast::error_code ec, std::size_t) {
                                 if (ec) return self->Close();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Refuse(ec);
      self->Handle();
    });
  }

  // A request that could not be read: answered when it is the client's fault, otherwise dropped.
  void Refuse(beast::error_code ec) {
    if (ec == http::error::body_limit) return Answer(413, JsonError("body too large"), true);
    if (ec == http::error::header_limit) return Answer(431, JsonError("headers too large"), true);
    if (ec.category() == beast::error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message)
      return Answer(400, JsonError("bad request"), true);
    Close(); // gone, timed out or cut short: nobody to answer
  }

  void Handle() {
    request_.body = std::move(parser_->get().body());
    bool keepAlive = parser_->get().keep_alive();
    parser_.reset();
    stream_.expires_never(); // the handler's own bounds (storage) hold it now
    Dispatch(
        [this] {
          auto started = SteadyClock::now();
          Response response = server_.api.Handle(request_);
          Report(response, started);
          return response;
        },
        [this, keepAlive](Response response) { Write(response, !keepAlive); }, Api::WaitsForCommit(request_));
  }

  // Runs `work` (a call of the Api) on this I/O thread when a turn is free, which saves the two thread
  // switches of a hand-off, else on a handler thread; `then` takes its outcome on the connection's strand.
  // Work that waits for a commit (`waits`) always goes to a handler thread: the commit takes longer than the
  // hand-off, SQLite commits the writes waiting together at once, and an I/O thread waiting on a disk
  // serves no socket meanwhile (health checks a second fell by a fifth when they waited there).
  template <class Work, class Then> void Dispatch(Work work, Then then, bool waits = false) {
    using Outcome = decltype(work());
    if (!waits && server_.TakeInlineTurn()) {
      std::optional<Outcome> outcome;
      {
        Impl::InlineTurn turn{server_};
        outcome.emplace(work());
      }
      return then(std::move(*outcome));
    }
    asio::post(server_.handlers, [self = shared_from_this(), work = std::move(work), then = std::move(then)]() mutable {
      auto outcome = std::make_shared<Outcome>(work());
      asio::post(self->stream_.get_executor(),
                 [self, outcome, then = std::move(then)]() mutable { then(std::move(*outcome)); });
    });
  }

  void Report(const Response& response, SteadyClock::time_point started) {
    if (!server_.hooks.requestDone) return;
    HttpHooks::Exchange exchange{requestId_,
                                 request_.method,
                                 request_.path,
                                 response.status,
                                 std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count(),
                                 peer_,
                                 request_.remoteAddress,
                                 response.route,
                                 response.player};
    server_.hooks.requestDone(exchange);
  }

  // Answers what the transport refused itself, then closes: the rest of such a request is never read.
  void Answer(int status, std::string body, bool close) {
    if (request_.method.empty() && parser_) request_.method = std::string(parser_->get().method_string());
    parser_.reset();
    Response refusal{status, std::move(body)};
    refusal.route = "unmatched"; // refused before any route saw it
    Report(refusal, SteadyClock::now());
    unreadInput_ = true;
    Write(refusal, close);
  }

  void Write(const Response& response, bool close) {
    closeAfterAnswer_ = closeAfterAnswer_ || close || server_.settings.keep_alive_seconds == 0;
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(11);
    message->result(unsigned(response.status));
    for (const auto& [name, value] : response.headers) message->insert(name, value);
    message->set("X-Request-Id", requestId_);
    if (response.status != 204 && response.status != 304) {
      message->set(http::field::content_type, response.contentType);
      if (request_.method != "HEAD") message->body() = response.body;
    }
    message->keep_alive(!closeAfterAnswer_);
    message->prepare_payload();
    // The answer to HEAD names the length a GET's body would have, and sends none.
    if (request_.method == "HEAD" && response.status != 204 && response.status != 304)
      message->content_length(response.body.size());
    stream_.expires_after(std::chrono::seconds(server_.settings.io_timeout_seconds));
    http::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
      if (!ec && (self->unreadInput_ || (self->bodyToSkip_ && self->closeAfterAnswer_))) return self->Linger();
      if (ec || self->closeAfterAnswer_) return self->Close();
      if (self->bodyToSkip_) return self->SkipBody();
      self->started_ = false;
      self->WaitForRequest(std::chrono::seconds(self->server_.settings.keep_alive_seconds));
    });
  }

  // After a refusal the client may still be sending the body nobody reads. Closing at once would answer
  // that with a reset, which can destroy the refusal before the client reads it: stop sending, then
  // read and drop what still comes, for a moment at most.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2)); // once: a trickle does not stretch it
    DropInput();
  }
  void DropInput() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->DropInput();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  std::string requestId_;
  SteadyClock::time_point requestDeadline_;
  const std::string peer_;
  const std::string peerKey_;
  const bool trustedPeer_;
  bool idle_ = false;             // waiting for a request's first byte
  bool started_ = false;          // a request of this connection is being read
  bool closeAfterAnswer_ = false; // the client asked for it, or the server is draining
  bool unreadInput_ = false;      // refused before its body was read
  bool bodyToSkip_ = false;       // answered from its head: its body is read past once the answer is out
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors, most likely: try again shortly rather than spin.
      retryAccept.expires_after(std::chrono::milliseconds(50));
      retryAccept.async_wait([this](beast::error_code) {
        if (acceptor.is_open()) Accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored); // an answer goes out whole at once, not after a delayed ACK
    tcp::endpoint remote = socket.remote_endpoint(ignored);
    std::string peer = remote.address().to_string(ignored);
    auto connection = std::make_shared<Connection>(*this, std::move(socket), peer, Trusted(peer));
    if (Opened(connection))
      connection->Start();
    else
      connection->CloseNow(); // its destructor counts it closed
    Accept();
  });
}

bool HttpServer::Impl::Opened(const std::shared_ptr<Connection>& connection) {
  std::size_t count;
  bool allowed;
  {
    std::lock_guard lock(mutex);
    open.emplace(connection.get(), connection);
    int fromPeer = ++perAddress[connection->PeerKey()];
    count = open.size();
    // A proxy of ours carries many clients: its connections count only against the total.
    allowed = std::int64_t(count) <= settings.max_connections &&
              (connection->TrustedPeer() || fromPeer <= settings.connections_per_address);
  }
  if (hooks.connection) hooks.connection(+1, count);
  return allowed;
}

void HttpServer::Impl::Closed(Connection& connection) {
  std::size_t count;
  bool last;
  {
    std::lock_guard lock(mutex);
    open.erase(&connection);
    auto found = perAddress.find(connection.PeerKey());
    if (found != perAddress.end() && --found->second <= 0) perAddress.erase(found);
    count = open.size();
    last = draining && count == 0 && !stopped;
  }
  if (hooks.connection) hooks.connection(-1, count);
  if (last) asio::post(io, [this] { io.stop(); });
}

void HttpServer::Impl::BeginDrain() {
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(mutex);
    if (draining) return;
    draining = true;
    for (auto& [key, weak] : open)
      if (auto connection = weak.lock()) live.push_back(connection);
  }
  beast::error_code ignored;
  acceptor.close(ignored);
  retryAccept.cancel();
  if (live.empty()) return io.stop();
  for (auto& connection : live) connection->Drain();
  drainTimer.expires_after(std::chrono::seconds(settings.drain_seconds));
  drainTimer.async_wait([this](beast::error_code ec) {
    if (!ec) io.stop();
  });
}

void HttpServer::Impl::CloseEverything() {
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(mutex);
    for (auto& [key, weak] : open)
      if (auto connection = weak.lock()) live.push_back(connection);
  }
  for (auto& connection : live) connection->CloseNow();
}

HttpServer::HttpServer(Api& api, const Settings& settings, HttpHooks hooks, std::vector<AddressRange> trustedProxies)
    : impl_(std::make_unique<Impl>(api, settings, std::move(hooks), std::move(trustedProxies))) {
  RaiseOpenFileLimit();
}

HttpServer::~HttpServer() { impl_->handlers.join(); }

int HttpServer::Bind(const std::string& host, int port) {
  beast::error_code ec;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return -1;
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(int(impl_->settings.listen_backlog), ec);
  if (ec) {
    acceptor.close(ec);
    return -1;
  }
  return acceptor.local_endpoint().port();
}

bool HttpServer::Serve() {
  if (!impl_->acceptor.is_open()) return false;
  impl_->Accept();
  std::vector<std::thread> threads;
  for (std::int64_t i = 1; i < impl_->settings.io_threads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& t : threads) t.join();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
  }
  // Drained, or out of time: whatever is still open is closed; requests being handled finish (their
  // storage and verification are bounded) and their answers are dropped.
  impl_->CloseEverything();
  impl_->handlers.join();
  return true;
}

void HttpServer::Stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->BeginDrain(); });
}

bool HttpServer::Responsive(std::chrono::milliseconds within) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  asio::post(impl_->io, [ran] { ran->set_value(); });
  return done.wait_for(within) == std::future_status::ready;
}

} // namespace pondle::server
