#include "DocumentSource.h"
#include "data/DocumentFetch.h"
#include <chrono>
#include <httplib.h>

namespace pondle::check {

namespace {

constexpr std::chrono::seconds Timeout{5}; // each connection, read and write, as the simulator waits

DocumentAnswer Get(const std::string& origin, const std::string& path, std::size_t maxBytes) {
  return GetDocument<httplib::Client>(origin, path, maxBytes, Timeout);
}

} // namespace

bool ReadDocuments(const std::string& source, std::map<std::string, std::string>& texts, std::string& error) {
  bool ok = source.rfind("http://", 0) == 0 ? ReadDocumentsFromHttpBase(source, Get, texts, error)
                                            : ReadDocumentsFromFolder(source, texts, error);
  // The wording of the game's own log line, which designers already know from the simulator.
  if (!ok) error = "Remote config: fetch failed: " + error;
  return ok;
}

} // namespace pondle::check
