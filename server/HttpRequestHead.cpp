#include "HttpRequestHead.h"
#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <cctype>

namespace pondle::server {

namespace http = boost::beast::http;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded (a broken escape stays as it is); in a query, '+' is a space too.
std::string Decode(std::string_view text, bool query) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out.push_back(char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else if (c == '+' && query) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Text with the spaces and tabs around it gone, in lower case (a coding's name is case-insensitive).
std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::string out = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A SHA-256 digest as 64 lower-case hex digits; anything else is no claim at all.
std::string Digest(std::string_view text) {
  if (text.size() != 64) return {};
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    if (HexDigit(c) < 0) return {};
  }
  return out;
}

} // namespace

void ParseTarget(std::string_view target, Request& request) {
  std::size_t mark = target.find('?');
  request.path = Decode(target.substr(0, mark), false);
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string key = Decode(pair.substr(0, eq), true);
      std::string value = eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true);
      request.query.emplace(std::move(key), std::move(value)); // the first of a repeated name counts
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
}

HeadCheck ReadHead(const http::request_header<>& head, const std::string& peer,
                   const std::vector<AddressRange>& trusted, const Settings& settings,
                   std::optional<std::uint64_t> contentLength, Request& request) {
  request.method = std::string(head.method_string());
  ParseTarget(std::string_view(head.target().data(), head.target().size()), request);
  auto field = [&](http::field name) { return std::string(head[name]); };
  std::string forwarded;
  for (auto [it, end] = head.equal_range("X-Forwarded-For"); it != end; ++it)
    forwarded += (forwarded.empty() ? "" : ", ") + std::string(it->value());
  request.remoteAddress = ClientAddress(peer, forwarded, trusted);
  request.authorization = field(http::field::authorization);
  request.origin = field(http::field::origin);
  auto digest = [&](const char* name) {
    auto value = head[name];
    return Digest(std::string_view(value.data(), value.size()));
  };
  request.replayDigest = digest("Pondle-Replay-Digest");
  request.gameKey = digest("Pondle-Game-Key");

  HeadCheck check;
  auto refuse = [&](int status, std::string error) {
    check.status = status;
    check.error = std::move(error);
    return check;
  };
  // A body framed any other way than by one length or by chunks alone could be read two ways by two hops (a
  // coding before the chunks, "gzip, chunked", would also unpack past the body limit).
  if (head.count(http::field::transfer_encoding) &&
      !(head.count(http::field::transfer_encoding) == 1 && Trimmed(field(http::field::transfer_encoding)) == "chunked"))
    return refuse(400, "Transfer-Encoding: only chunked");
  // A compressed body could unpack to far more than the body limit allows: only plain bodies are read.
  std::string encoding = field(http::field::content_encoding);
  if (!encoding.empty() && encoding != "identity") return refuse(400, "Content-Encoding: send the body uncompressed");
  // HTTP/1.1 names its host once (a request without one, or with two, could be routed two ways by two hops).
  if (head.version() >= 11 && head.count(http::field::host) != 1) return refuse(400, "Host: one required");
  // Media types are compared without case: "Application/X-WWW-Form-Urlencoded" is a form too.
  std::string type = field(http::field::content_type);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
    return refuse(400, "Content-Type: send application/json");
  check.bodyLimit = request.path.rfind("/v1/runs", 0) == 0 ? settings.replay_body_limit : settings.body_limit;
  if (contentLength && *contentLength > std::uint64_t(check.bodyLimit))
    return refuse(413, "body larger than " + std::to_string(check.bodyLimit) + " bytes");
  check.expectContinue = boost::beast::iequals(field(http::field::expect), "100-continue");
  return check;
}

} // namespace pondle::server
