#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pondle {

// Where the five documents are read from before the game loads them: `<dir>/<key>.json` of a folder, or
// GET `<base>/<key>.json` of an http:// base URL. Both the headless remote configuration and pondle-check read
// them here, so a designer sees the same outcome and the same error texts from either. The HTTP exchange itself
// is the caller's (src/ holds no socket code).
//
// Documents come from a server and are not trusted: each is read up to MaxDocumentBytes + 1 bytes, so a huge or
// endless one costs bounded memory and is kept cut there, where loading refuses it as too large.

// The five keys, in the order they are read.
const std::vector<std::string>& DocumentKeys();

// One GET's outcome.
struct DocumentAnswer {
  bool answered = false; // a status came back; false when no answer did (no connection, a time-out, ...)
  std::string failure;   // why no answer came
  int status = 0;
  std::string body; // at most `maxBytes` + 1 bytes of the answer's body
  bool cut = false; // the body reached the bound and the rest was not read

  // Appends a piece of the body as it arrives, up to `maxBytes` + 1 bytes; false once the bound is reached (the
  // fetch stops reading there).
  bool Keep(const char* data, std::size_t length, std::size_t maxBytes);
};
// GETs `path` from `origin` ("http://host:port"), keeping at most `maxBytes` + 1 bytes of the body.
using DocumentGet =
    std::function<DocumentAnswer(const std::string& origin, const std::string& path, std::size_t maxBytes)>;

// The one document GET every native reader makes, through an HTTP client class of the caller's with
// cpp-httplib's interface (src/ holds no socket code): each connection, read and write waits at most `timeout`,
// and the body is read no further than the bound, where the reading stops. An answer cut there still counts as
// answered, its status already known; no answer gets the client library's own wording of why.
template <class HttpClient>
DocumentAnswer GetDocument(const std::string& origin, const std::string& path, std::size_t maxBytes,
                           std::chrono::microseconds timeout) {
  HttpClient client(origin);
  client.set_connection_timeout(timeout);
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  DocumentAnswer answer;
  auto result = client.Get(
      path,
      [&](const auto& response) {
        answer.status = response.status;
        return true;
      },
      [&](const char* data, std::size_t length) { return answer.Keep(data, length, maxBytes); });
  answer.answered = result || answer.cut;
  if (result) answer.status = result->status;
  if (!answer.answered) answer.failure = to_string(result.error()); // the library's, found by argument lookup
  return answer;
}

// Splits a base URL into scheme+host+port and path prefix (no trailing slash); false when it is not an http:// URL
// with a host.
bool SplitHttpBase(const std::string& baseUrl, std::string& origin, std::string& prefix);

// Reads every document of an http:// base into `texts` through `get`. A 404 means the document is not there (it
// has no text). False, with `error` set, when the base is no http:// URL or a GET got no answer or a status other
// than 200 and 404; the documents after it are not asked for.
bool ReadDocumentsFromHttpBase(const std::string& baseUrl, const DocumentGet& get,
                               std::map<std::string, std::string>& texts, std::string& error);

// Reads every document of a folder into `texts`; a key without its file has no text. False, with `error` set,
// only when the folder is missing.
bool ReadDocumentsFromFolder(const std::string& directory, std::map<std::string, std::string>& texts,
                             std::string& error);

} // namespace pondle
