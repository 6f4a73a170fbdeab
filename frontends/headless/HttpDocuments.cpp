/*
 * Builds a source that passes each fetch to ReadDocumentsFromHttpBase with BoundedHttpGet as its
 * getter; the source owns its copy of the base URL, so it can outlive the caller's string.
 */
#include "headless/HttpDocuments.h"
#include "data/DocumentFetch.h"
#include "headless/BoundedHttpGet.h"

namespace pondle::headless {

WorkerRemoteConfig::Source HttpDocuments(std::string baseUrl, double timeoutSeconds) {
  return [baseUrl = std::move(baseUrl), timeoutSeconds](std::map<std::string, std::string>& texts, std::string& error) {
    return ReadDocumentsFromHttpBase(
        baseUrl,
        [timeoutSeconds](const std::string& origin, const std::string& path, std::size_t maxBytes) {
          return BoundedHttpGet(origin, path, maxBytes, timeoutSeconds);
        },
        texts, error);
  };
}

} // namespace pondle::headless
