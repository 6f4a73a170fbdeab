#include "headless/HttpDocuments.h"
#include "data/DocumentFetch.h"
#include <chrono>
#include <httplib.h>

namespace pondle::headless {

WorkerRemoteConfig::Source HttpDocuments(std::string baseUrl, double timeoutSeconds) {
  auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeoutSeconds));
  return [baseUrl = std::move(baseUrl), timeout](std::map<std::string, std::string>& texts, std::string& error) {
    return ReadDocumentsFromHttpBase(
        baseUrl,
        [timeout](const std::string& origin, const std::string& path, std::size_t maxBytes) {
          return GetDocument<httplib::Client>(origin, path, maxBytes, timeout);
        },
        texts, error);
  };
}

} // namespace pondle::headless
