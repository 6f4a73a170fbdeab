#pragma once
#include "platform/Log.h"
#include <string>
#include <vector>

namespace pondle::web {

// Lines go to the browser console; they are also kept until the next snapshot takes them.
class ConsoleLog : public platform::Log {
public:
  struct Line {
    bool error;
    std::string text;
  };
  void Info(const std::string& text) override { Add(false, text); }
  void Error(const std::string& text) override { Add(true, text); }
  // Lines since the last call.
  std::vector<Line> TakeNew();

private:
  void Add(bool error, const std::string& text);
  std::vector<Line> pending_;
};

} // namespace pondle::web
