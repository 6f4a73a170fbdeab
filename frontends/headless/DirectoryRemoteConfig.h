#pragma once
#include "headless/WorkerRemoteConfig.h"
#include <string>

namespace pondle::headless {

// The remote configuration served from a directory holding one <key>.json per key.
// A key without its file has no value; the fetch itself fails only when the directory is missing.
class DirectoryRemoteConfig : public WorkerRemoteConfig {
public:
  explicit DirectoryRemoteConfig(std::string directory, platform::Log* log = nullptr);
};

} // namespace pondle::headless
