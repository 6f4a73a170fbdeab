#include "DocumentSource.h"
#include "data/DocumentFetch.h"
#include <chrono>
#include <httplib.h>

namespace pondle::check {

namespace {

constexpr std::chrono::seconds Timeout{5}; // each connection, read and write, as the simulator waits

// One document's GET; it stops reading a body at the bound it is given.
DocumentAnswer Get(const std::string& origin, const std::string& path, std::size_t maxBytes) {
  httplib::Client client(origin);
  client.set_connection_timeout(Timeout);
  client.set_read_timeout(Timeout);
  client.set_write_timeout(Timeout);
  DocumentAnswer answer;
  httplib::Result result = client.Get(
      path,
      [&](const httplib::Response& response) {
        answer.status = response.status;
        return true;
      },
      [&](const char* data, std::size_t length) { return answer.Keep(data, length, maxBytes); });
  answer.answered = result || answer.cut; // a cut answer was stopped on purpose, its status already known
  if (result) answer.status = result->status;
  if (!answer.answered) answer.failure = httplib::to_string(result.error());
  return answer;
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
