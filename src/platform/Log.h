#pragma once
#include <string>

namespace pondle::platform {

// Diagnostic lines for developers; never shown to the player. Safe to call from any thread.
class Log {
public:
  virtual ~Log() = default;
  virtual void Info(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
};

} // namespace pondle::platform
