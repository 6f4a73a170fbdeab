#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace pondle::server {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3 };
// "debug", "info", "warn" or "error"; none for anything else.
std::optional<LogLevel> ParseLogLevel(std::string_view name);
const char* LogLevelName(LogLevel level);

// What the log keeps of one answered request. It never holds a token, a device key or a body.
struct RequestRecord {
  std::int64_t time = 0; // when the request arrived, milliseconds since 1970 (UTC)
  std::string id;        // also sent back as X-Request-Id
  std::string method;
  std::string route; // the route's pattern ("/v1/saves/{name}"), never the path a client sent
  int status = 0;
  double seconds = 0;
  std::optional<std::int64_t> player; // when the request named or created one
  std::string address;                // the client's (as a trusted proxy forwarded it)
  std::string peer;                   // the connecting address, when it differs
};

// The server's log: one JSON object per line, written whole under a lock so lines of several threads
// never interleave. Lines below the chosen level are dropped.
class JsonLog {
public:
  JsonLog(std::ostream& out, LogLevel least) : out_(out), least_(least) {}

  bool Enabled(LogLevel level) const { return level >= least_; }
  // {"time":…,"level":…,"message":…}
  void Line(LogLevel level, const std::string& message);
  // {"time":…,"level":"info","event":"request","id":…,"method":…,"route":…,"status":…,"ms":…,…}
  void Request(const RequestRecord& record);

private:
  void Write(const std::string& line);
  std::ostream& out_;
  LogLevel least_;
  std::mutex mutex_;
};

} // namespace pondle::server
