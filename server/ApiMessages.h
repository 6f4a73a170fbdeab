#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pondle::server {

// One HTTP request as the API sees it, without sockets: the transport fills it, tests build it by hand.
struct Request {
  std::string method; // "GET", "PUT", "POST", "OPTIONS"
  std::string path;   // without the query
  std::map<std::string, std::string> query;
  std::string authorization; // the Authorization header, empty when absent
  std::string origin;        // the Origin header, empty when absent
  std::string remoteAddress;
  std::string body;
  // The members below come after the body so that a request written in order (method, path, query,
  // authorization, origin, address, body) still reads its body as the body.
  // A run upload's claims about its body, from the Pondle-Replay-Digest and Pondle-Game-Key headers (64
  // lower-case hex digits each, else empty): what lets a known upload be answered before its body is read.
  std::string replayDigest;
  std::string gameKey;
  bool limitsTaken = false; // the rate limits were charged already, when its head was answered on
};

// The answer: a status, a JSON body (or a document's text) and extra headers.
struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // For the request log and metrics, never sent: the route's pattern and the player the request named.
  std::string route;
  std::optional<std::int64_t> player;
};

} // namespace pondle::server
