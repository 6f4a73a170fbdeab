#pragma once
#include "headless/WorkerRemoteConfig.h"
#include <string>

namespace pondle::headless {

// The documents of a directory holding one <key>.json per key, as a remote configuration's source.
// A key without its file has no value; the fetch itself fails only when the directory is missing.
WorkerRemoteConfig::Source DirectoryDocuments(std::string directory);

} // namespace pondle::headless
