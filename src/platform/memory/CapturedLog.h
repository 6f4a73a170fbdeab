#pragma once
#include "platform/Log.h"
#include <mutex>
#include <string>
#include <vector>

namespace pondle::platform {

// Keeps every line, for the snapshot and for tests; thread-safe (the remote configuration logs from a worker).
class CapturedLog : public platform::Log {
public:
  struct Line {
    bool error;
    std::string text;
  };
  void Info(const std::string& text) override { Add(false, text); }
  void Error(const std::string& text) override { Add(true, text); }
  // Lines since the last call, and forgets them.
  std::vector<Line> TakeNew();
  // Every line so far.
  std::vector<Line> All() const;
  // Lines also go to standard error (for interactive runs).
  bool echo = false;

private:
  void Add(bool error, const std::string& text);
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  std::size_t taken_ = 0;
};

} // namespace pondle::platform
