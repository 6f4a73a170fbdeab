/*
 * Fetches configuration documents over HTTP by handing ReadDocumentsFromHttpBase a callback that
 * performs one GET. Each GET uses a fresh client and turns the outcome into a DocumentAnswer for
 * that reader.
 */
#include "headless/HttpDocuments.h"
#include "data/DocumentFetch.h"
#include <httplib.h>

namespace pondle::headless {

namespace {

// One document's GET; it stops reading a body at the bound it is given.
DocumentAnswer Get(const std::string& origin, const std::string& path, std::size_t maxBytes, double timeoutSeconds) {
  httplib::Client client(origin);
  // Fractions of a second survive the conversion: 0.5 becomes 500000 microseconds.
  auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeoutSeconds));
  client.set_connection_timeout(timeout);
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  DocumentAnswer answer;
  httplib::Result result = client.Get(
      path,
      [&](const httplib::Response& response) {
        // Noted as soon as the headers arrive, because a body stopped at the bound makes the
        // result an error that carries no response.
        answer.status = response.status;
        return true;
      },
      [&](const char* data, std::size_t length) { return answer.Keep(data, length, maxBytes); });
  answer.answered = result || answer.cut; // a cut answer was stopped on purpose, its status already known
  if (result) answer.status = result->status;
  // Only an exchange with neither a result nor a cut gets a failure text.
  if (!answer.answered) answer.failure = httplib::to_string(result.error());
  return answer;
}

} // namespace

WorkerRemoteConfig::Source HttpDocuments(std::string baseUrl, double timeoutSeconds) {
  return [baseUrl = std::move(baseUrl), timeoutSeconds](std::map<std::string, std::string>& texts, std::string& error) {
    return ReadDocumentsFromHttpBase(
        baseUrl,
        [timeoutSeconds](const std::string& origin, const std::string& path, std::size_t maxBytes) {
          return Get(origin, path, maxBytes, timeoutSeconds);
        },
        texts, error);
  };
}

} // namespace pondle::headless
