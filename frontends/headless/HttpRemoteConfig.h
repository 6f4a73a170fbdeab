#pragma once
#include "data/DocumentFetch.h"
#include "headless/WorkerRemoteConfig.h"
#include <string>

namespace pondle::headless {

// The remote configuration served over plain HTTP: a fetch GETs <base>/<key>.json for each key.
// A key answered with 404 has no value; any other failure (no connection, time-out, another status)
// fails the whole fetch and leaves the previously fetched values in place.
class HttpRemoteConfig : public WorkerRemoteConfig {
public:
  // `baseUrl` like "http://127.0.0.1:8080/config" (a trailing slash is allowed).
  explicit HttpRemoteConfig(const std::string& baseUrl, platform::Log* log = nullptr,
                            double timeoutSeconds = DefaultTimeoutSeconds);
  static constexpr double DefaultTimeoutSeconds = 5;
  // One document's GET over cpp-httplib, each connection, read and write allowed `timeoutSeconds`; it stops
  // reading a body at the bound it is given.
  static DocumentAnswer Get(const std::string& origin, const std::string& path, std::size_t maxBytes,
                            double timeoutSeconds);
};

} // namespace pondle::headless
