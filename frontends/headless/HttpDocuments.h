#pragma once
#include "headless/WorkerRemoteConfig.h"
#include <string>

namespace pondle::headless {

// The documents served over plain HTTP, as a remote configuration's source: a fetch GETs <base>/<key>.json for
// each key. A key answered with 404 has no value; any other failure (no connection, time-out, another status)
// fails the whole fetch and leaves the previously fetched values in place.
constexpr double DefaultHttpTimeoutSeconds = 5; // each connection, read and write
// `baseUrl` like "http://127.0.0.1:8080/config" (a trailing slash is allowed).
WorkerRemoteConfig::Source HttpDocuments(std::string baseUrl, double timeoutSeconds = DefaultHttpTimeoutSeconds);

} // namespace pondle::headless
