#include "headless/DirectoryRemoteConfig.h"
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pondle::headless {

DirectoryRemoteConfig::DirectoryRemoteConfig(std::string directory, platform::Log* log)
    : WorkerRemoteConfig(
          [directory](std::map<std::string, std::string>& texts, std::string& error) {
            std::error_code ec;
            if (!std::filesystem::is_directory(directory, ec)) {
              error = "no content directory " + directory;
              return false;
            }
            for (const std::string& key : Keys()) {
              std::ifstream in(directory + "/" + key + ".json", std::ios::binary);
              if (!in) continue;
              std::ostringstream ss;
              ss << in.rdbuf();
              texts[key] = ss.str();
            }
            return true;
          },
          log) {}

} // namespace pondle::headless
