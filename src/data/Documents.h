#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace pondle {

// The largest document read. A real level set's documents are a few kilobytes each; reading grows memory to
// many times a document's size, so a larger one is refused as broken rather than read on a phone.
constexpr std::size_t MaxDocumentBytes = 4 * 1024 * 1024;

namespace platform {
class Log;
}

struct DocumentsResult {
  bool ok = false;       // every document parsed
  std::string failedKey; // the first document that did not parse, or empty
  std::string error;     // why it did not parse
};

// Reads the five documents through `text` (the remote value of a key) and loads them into the data manager in
// the order "level", "config", "monster", "path", "obstacle". A document that does not parse, or is larger than
// MaxDocumentBytes, gets one error line naming it and loads as empty (no records; an all-default config), so nothing
// stale survives; the others still load. Documents that parse but break the rules the game draws on (empty gift, a
// level with nothing to spawn, kind names too short to carry a picture number, repeated ids) get an error line each and
// load as they are. Safe to run on a worker thread while the main thread reads nothing from the data manager.
DocumentsResult LoadDocuments(const std::function<std::string(const std::string& key)>& text, platform::Log& log);

} // namespace pondle
