/*
 * Wraps a folder path in a source that reads the documents afresh from that folder at each call.
 */
#include "headless/DirectoryDocuments.h"
#include "data/DocumentFetch.h"

namespace pondle::headless {

WorkerRemoteConfig::Source DirectoryDocuments(std::string directory) {
  return [directory = std::move(directory)](std::map<std::string, std::string>& texts, std::string& error) {
    return ReadDocumentsFromFolder(directory, texts, error);
  };
}

} // namespace pondle::headless
