#include "RequestLog.h"
#include "Validation.h"
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <nlohmann/json.hpp>
#include <pthread.h>
#include <type_traits>

namespace pondle::server {

namespace {
// Indexed by LogLevel's values, so the order must match the enum; the bound of 4 in ParseLogLevel
// must grow with it.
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

namespace {

// Appends `text` as a JSON string: plain printable ASCII is copied as it is; anything else (quotes,
// control characters, UTF-8, invalid bytes replaced) is written by the JSON library.
void AppendString(std::string& out, std::string_view text) {
  bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
  if (!plain) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void AppendField(std::string& out, const char* name, std::string_view text) {
  out += ",\"";
  out += name;
  out += "\":";
  AppendString(out, text);
}

template <class Number> void AppendNumber(std::string& out, const char* name, Number value) {
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out += ",\"";
  out += name;
  out += "\":";
  out.append(digits, end);
  // A whole number of milliseconds keeps its ".0", as a JSON library writes a floating-point number.
  if constexpr (std::is_floating_point_v<Number>)
    if (std::find_if(digits, end, [](char c) { return c == '.' || c == 'e'; }) == end) out += ".0";
}

} // namespace

// One line a request, written field by field: building a JSON document for it cost more than the
// request's own work on the fastest routes.
void JsonLog::Request(const RequestRecord& r) {
  if (!Enabled(LogLevel::info)) return;
  std::string line;
  line.reserve(256);
  line += "{\"time\":";
  AppendString(line, utc::Iso8601(r.time));
  line += ",\"level\":\"info\",\"event\":\"request\"";
  AppendField(line, "id", r.id);
  AppendField(line, "method", std::string_view(r.method).substr(0, MostMethodLogged));
  AppendField(line, "route", r.route);
  AppendNumber(line, "status", r.status);
  AppendNumber(line, "ms", std::round(r.seconds * 1e6) / 1e3);
  AppendField(line, "address", r.address);
  if (!r.peer.empty()) AppendField(line, "peer", r.peer);
  if (r.player) AppendNumber(line, "player", *r.player);
  line += '}';
  Gather(line);
}

namespace {
// Request lines waiting past this many bytes are written at once.
constexpr std::size_t GatheredMost = 64 * 1024;
} // namespace

JsonLog::JsonLog(std::ostream& out, LogLevel least, std::chrono::milliseconds gather) : out_(out), least_(least) {
  if (gather.count() <= 0) return;
  writer_ = std::jthread([this, gather](std::stop_token stop) {
    // Signals are for the threads that wait for them: one that reached the writer would end the process.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    while (!stop.stop_requested()) {
      std::unique_lock lock(mutex_);
      full_.wait_for(lock, stop, gather, [this] { return gathered_.size() >= GatheredMost; });
      Flush(lock, {});
    }
  });
}

JsonLog::~JsonLog() {
  writer_ = {};
  std::unique_lock lock(mutex_);
  Flush(lock, {});
}

// Takes what was gathered (and `line`) and writes it after releasing `lock`, so request threads never wait
// on the write; the output's own lock, taken before `lock` is let go, keeps the lines in their order.
void JsonLog::Flush(std::unique_lock<std::mutex>& lock, std::string_view line) {
  std::string text;
  text.swap(gathered_);
  if (!line.empty()) {
    text += line;
    text += '\n';
  }
  if (text.empty()) return;
  std::lock_guard writing(outMutex_);
  lock.unlock();
  out_.write(text.data(), std::streamsize(text.size()));
  out_.flush();
}

void JsonLog::Gather(const std::string& line) {
  if (!writer_.joinable()) return Write(line);
  bool full;
  {
    std::lock_guard lock(mutex_);
    gathered_ += line;
    gathered_ += '\n';
    full = gathered_.size() >= GatheredMost;
  }
  if (full) full_.notify_one();
}

void JsonLog::Write(const std::string& line) {
  std::unique_lock lock(mutex_);
  Flush(lock, line);
}

} // namespace pondle::server
