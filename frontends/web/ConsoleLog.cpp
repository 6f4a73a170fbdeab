#include "web/ConsoleLog.h"
#include "web/WebBridge.h"

namespace pondle::web {

// Nobody may take the lines for a long time (no test asking for snapshots): keep the newest only.
static constexpr std::size_t KeptLines = 500;

void ConsoleLog::Add(bool error, const std::string& text) {
  pondle_js_log(error ? 1 : 0, text.c_str());
  if (pending_.size() >= KeptLines) pending_.erase(pending_.begin());
  pending_.push_back({error, text});
}

std::vector<ConsoleLog::Line> ConsoleLog::TakeNew() {
  std::vector<Line> out;
  out.swap(pending_);
  return out;
}

} // namespace pondle::web
