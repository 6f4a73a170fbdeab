#include "headless/SimOptions.h"
#include <algorithm>
#include <cstdlib>

namespace pondle::headless {

static bool ParseInt64(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  out = v;
  return true;
}

bool SimOptions::Parse(int argc, char** argv, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "missing value after " + arg;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    std::int64_t n = 0;
    if (arg == "--content") {
      if (!value(content)) return false;
      contentGiven = true;
    } else if (arg == "--services") {
      if (!value(services)) return false;
      if (services.rfind("http://", 0) != 0) {
        error = "--services takes an http:// base URL: " + services;
        return false;
      }
      while (services.size() > 7 && services.back() == '/') services.pop_back();
    } else if (arg == "--data") {
      if (!value(dataDir)) return false;
    } else if (arg == "--record") {
      if (!value(record)) return false;
    } else if (arg == "--scene") {
      if (!value(scene)) return false;
    } else if (arg == "--fault") {
      if (!value(v)) return false;
      faults.push_back(v);
    } else if (arg == "--seed" || arg == "--fps" || arg == "--now" || arg == "--start-level") {
      if (!value(v)) return false;
      if (!ParseInt64(v, n)) {
        error = "not a number after " + arg + ": " + v;
        return false;
      }
      if (arg == "--seed") seed = std::uint32_t(n);
      if (arg == "--now") now = n;
      if (arg == "--start-level") startLevel = int(n);
      if (arg == "--fps") {
        if (n < 1 || n > 1000) {
          error = "--fps must be between 1 and 1000";
          return false;
        }
        fps = int(n);
      }
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (!record.empty() && fps != 60) {
    error = "--record plays at 60 frames per second only (one tick a frame); leave out --fps";
    return false;
  }
  // The server is also the game's remote configuration: its documents are the ones it ranks games by.
  if (!services.empty() && !contentGiven) content = services + "/v1/config";
  return true;
}

bool SimOptions::HasFault(const std::string& name) const {
  return std::find(faults.begin(), faults.end(), name) != faults.end();
}

} // namespace pondle::headless
