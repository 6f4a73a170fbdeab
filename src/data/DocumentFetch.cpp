/*
 * Collects the raw text of each document key from a web base or a folder, without parsing it. Both
 * readers walk the same key list, skip a document that is absent and add to the caller's map, so
 * texts read before a failure stay in it. Each text may run one byte past the limit, and that
 * extra byte is how a later size check recognises an oversized document.
 */
#include "data/DocumentFetch.h"
#include "data/Documents.h"
#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pondle {

const std::vector<std::string>& DocumentKeys() {
  static const std::vector<std::string> keys{"config", "level", "monster", "path", "obstacle"};
  return keys;
}

bool DocumentAnswer::Keep(const char* data, std::size_t length, std::size_t maxBytes) {
  // The room left, never below zero. With a limit of 10 the first piece has room for 11 bytes: a
  // piece of 10 leaves `cut` false, and one more byte fills the body and sets it.
  std::size_t room = maxBytes + 1 - std::min(body.size(), maxBytes + 1);
  body.append(data, std::min(room, length));
  cut = length >= room;
  return !cut;
}

bool SplitHttpBase(const std::string& baseUrl, std::string& origin, std::string& prefix) {
  const std::string scheme = "http://";
  if (baseUrl.rfind(scheme, 0) != 0) return false;
  std::size_t slash = baseUrl.find('/', scheme.size());
  origin = baseUrl.substr(0, slash);
  // Trailing slashes go because the caller adds its own: `/a/b/` becomes `/a/b`, and a lone `/`
  // becomes empty.
  prefix = slash == std::string::npos ? std::string() : baseUrl.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // False when nothing stands between the scheme and the first slash, as there is no host to ask.
  return origin.size() > scheme.size();
}

bool ReadDocumentsFromHttpBase(const std::string& baseUrl, const DocumentGet& get,
                               std::map<std::string, std::string>& texts, std::string& error) {
  std::string origin, prefix;
  if (!SplitHttpBase(baseUrl, origin, prefix)) {
    error = "not an http:// URL: " + baseUrl;
    return false;
  }
  for (const std::string& key : DocumentKeys()) {
    std::string path = prefix + "/" + key + ".json";
    DocumentAnswer answer = get(origin, path, MaxDocumentBytes);
    if (!answer.answered) {
      error = "GET " + origin + path + ": " + answer.failure;
      return false;
    }
    if (answer.status == 404) continue;
    if (answer.status != 200) {
      error = "GET " + origin + path + ": status " + std::to_string(answer.status);
      return false;
    }
    // Held to the bound whatever the fetch kept.
    if (answer.body.size() > MaxDocumentBytes + 1) answer.body.resize(MaxDocumentBytes + 1);
    texts[key] = std::move(answer.body);
  }
  return true;
}

bool ReadDocumentsFromFolder(const std::string& directory, std::map<std::string, std::string>& texts,
                             std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    error = "no content directory " + directory;
    return false;
  }
  for (const std::string& key : DocumentKeys()) {
    std::ifstream in(directory + "/" + key + ".json", std::ios::binary);
    if (!in) continue;
    // A document file may be anything (a link to a device that never ends): read no more than the bound.
    std::string text;
    char chunk[64 * 1024];
    while (text.size() <= MaxDocumentBytes && in) {
      // The last read is usually short and fails the stream, which ends the loop; gcount still
      // gives the bytes that arrived.
      in.read(chunk, std::streamsize(std::min(sizeof chunk, MaxDocumentBytes + 1 - text.size())));
      text.append(chunk, std::size_t(in.gcount()));
    }
    texts[key] = std::move(text);
  }
  return true;
}

} // namespace pondle
