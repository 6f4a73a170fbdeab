#include "RequestLog.h"
#include "Validation.h"
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace pondle::server {

namespace {
constexpr const char* Names[] = {"debug", "info", "warn", "error"};

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

std::optional<LogLevel> ParseLogLevel(std::string_view name) {
  for (int i = 0; i < 4; ++i)
    if (name == Names[i]) return LogLevel(i);
  return std::nullopt;
}

const char* LogLevelName(LogLevel level) { return Names[int(level)]; }

void JsonLog::Line(LogLevel level, const std::string& message) {
  if (!Enabled(level)) return;
  nlohmann::json line{{"time", utc::Iso8601(NowMillis())}, {"level", LogLevelName(level)}, {"message", message}};
  // A message may quote what a client sent: invalid UTF-8 is replaced rather than failing the line.
  Write(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A method is a client's word of any length: the log keeps enough of it to tell which it was.
constexpr std::size_t MostMethodLogged = 16;

void JsonLog::Request(const RequestRecord& r) {
  if (!Enabled(LogLevel::info)) return;
  nlohmann::json line{{"time", utc::Iso8601(r.time)},
                      {"level", "info"},
                      {"event", "request"},
                      {"id", r.id},
                      {"method", r.method.substr(0, MostMethodLogged)},
                      {"route", r.route},
                      {"status", r.status},
                      {"ms", std::round(r.seconds * 1e6) / 1e3},
                      {"address", r.address}};
  if (!r.peer.empty()) line["peer"] = r.peer;
  if (r.player) line["player"] = *r.player;
  Write(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonLog::Write(const std::string& line) {
  std::lock_guard lock(mutex_);
  out_ << line << '\n';
  out_.flush();
}

} // namespace pondle::server
