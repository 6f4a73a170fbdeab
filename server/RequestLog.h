#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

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
//
// With `gather` above zero, request lines are gathered and written together at most that long after they
// were logged (or at once when many wait), by a thread of the log's own: one write for many requests
// instead of one each under the lock that every request thread waits on. Any other line is written at
// once, after the request lines before it; whatever waits is written when the log goes.
class JsonLog {
public:
  JsonLog(std::ostream& out, LogLevel least, std::chrono::milliseconds gather = {});
  ~JsonLog();
  JsonLog(const JsonLog&) = delete;
  JsonLog& operator=(const JsonLog&) = delete;

  bool Enabled(LogLevel level) const { return level >= least_; }
  // {"time":…,"level":…,"message":…}
  void Line(LogLevel level, const std::string& message);
  // {"time":…,"level":"info","event":"request","id":…,"method":…,"route":…,"status":…,"ms":…,…}
  void Request(const RequestRecord& record);

private:
  void Write(const std::string& line);
  void Gather(const std::string& line);
  void Flush(std::unique_lock<std::mutex>& lock, std::string_view line);
  std::ostream& out_;
  LogLevel least_;
  std::mutex mutex_, outMutex_;
  std::string gathered_; // request lines not written yet
  std::condition_variable_any full_;
  std::jthread writer_; // last: stopped before what it writes goes
};

} // namespace pondle::server
