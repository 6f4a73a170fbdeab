// The server's HTTP layer below Api::Handle: bytes as a client sends them on one connection, read by the parser
// the transport uses, request after request (pipelined), each head read as the transport reads it: the target as
// path and query, X-Forwarded-For from a peer that may be a trusted proxy, the body's framing and size, Expect and
// keep-alive. A head is refused with 400 or 413 or read whole; one that is read frames its body by one length or
// by chunks alone, and names a client that is the peer or an address a trusted proxy forwarded.
#include "Address.h"
#include "HttpRequestHead.h"
#include "Settings.h"
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pondle::server;
namespace http = boost::beast::http;

namespace {

const std::vector<AddressRange>& Trusted() {
  static const std::vector<AddressRange> ranges = {*AddressRange::Parse("10.0.0.0/8"), *AddressRange::Parse("::1"),
                                                   *AddressRange::Parse("fd00::/8")};
  return ranges;
}

bool IsAddress(const std::string& text) {
  for (const char* any : {"0.0.0.0/0", "::/0"})
    if (AddressRange::Parse(any)->Contains(text)) return true;
  return false;
}

} // namespace

// Input: a byte that picks the peer, then the connection's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const Peers[] = {"127.0.0.1", "10.1.2.3", "::1", "2001:db8::7", "fd00::1", "192.0.2.9"};
  const std::string peer = Peers[data[0] % 6];
  static const Settings settings = [] {
    Settings s;
    std::string error;
    s.Set("body_limit=4096", error);
    s.Set("replay_body_limit=65536", error);
    return s;
  }();
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  for (int requests = 0; !input.empty() && requests < 16; ++requests) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(std::uint64_t(settings.replay_body_limit));
    boost::beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
    if (ec == http::error::need_more) return 0; // the rest never came: the deadline closes it
    if (ec) return 0;                           // answered 400, 413 or 431 and closed
    if (!parser.is_header_done()) return 0;
    input.remove_prefix(used);

    Request request;
    std::optional<std::uint64_t> length;
    if (parser.content_length()) length = *parser.content_length();
    HeadCheck check = ReadHead(parser.get(), peer, Trusted(), settings, length, request);
    if (check.status) {
      if (*check.status != 400 && *check.status != 413) std::abort();
      if (check.error.empty()) std::abort();
      return 0; // refused: the connection closes and the rest is never read
    }
    // A head let through frames its body one way only.
    const auto& head = parser.get();
    if (head.count(http::field::transfer_encoding) && !parser.chunked()) std::abort();
    if (head.count(http::field::transfer_encoding) && head.count(http::field::content_length)) std::abort();
    if (length && *length > std::uint64_t(check.bodyLimit)) std::abort();
    if (request.remoteAddress != peer && !IsAddress(request.remoteAddress)) std::abort();
    if (LimitKey(request.remoteAddress).empty()) std::abort();
    if (request.method.empty() && head.method() != http::verb::unknown) std::abort();

    parser.body_limit(std::uint64_t(check.bodyLimit));
    while (!parser.is_done() && !input.empty()) {
      used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
      if (ec == http::error::need_more) return 0;
      if (ec) return 0; // too large or badly framed: answered and closed
      input.remove_prefix(used);
    }
    if (!parser.is_done()) {
      parser.put_eof(ec);
      return 0;
    }
    if (parser.get().body().size() > std::size_t(check.bodyLimit)) std::abort();
    if (!parser.get().keep_alive()) return 0; // the answer closes the connection: nothing after it is read
  }
  return 0;
}
