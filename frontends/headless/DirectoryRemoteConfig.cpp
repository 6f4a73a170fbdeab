/*
 * Hands its base class a source that holds its own copy of the folder path and reads the documents
 * there at each call.
 */
#include "headless/DirectoryRemoteConfig.h"
#include "data/DocumentFetch.h"

namespace pondle::headless {

DirectoryRemoteConfig::DirectoryRemoteConfig(std::string directory, platform::Log* log)
    : WorkerRemoteConfig([directory](std::map<std::string, std::string>& texts,
                                     std::string& error) { return ReadDocumentsFromFolder(directory, texts, error); },
                         log) {}

} // namespace pondle::headless
