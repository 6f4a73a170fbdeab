/*
 * Stores lines under one mutex and returns copies. TakeNew moves a mark instead of erasing, so All
 * still gives lines already taken.
 */
#include "platform/memory/CapturedLog.h"
#include <cstdio>

namespace pondle::platform {

void CapturedLog::Add(bool error, const std::string& text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({error, text});
  // Written under the lock, so echoed lines keep the stored order.
  if (echo) std::fprintf(stderr, "%s %s\n", error ? "[error]" : "[info]", text.c_str());
}

std::vector<CapturedLog::Line> CapturedLog::TakeNew() {
  std::lock_guard lock(mutex_);
  std::vector<Line> fresh(lines_.begin() + std::ptrdiff_t(taken_), lines_.end());
  taken_ = lines_.size();
  return fresh;
}

std::vector<CapturedLog::Line> CapturedLog::All() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

} // namespace pondle::platform
