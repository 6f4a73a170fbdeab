#pragma once
#include <map>
#include <string>

namespace pondle::check {

// Reads the five documents where the game's remote configuration serves them: `<dir>/<key>.json` of a folder, or
// GET `<base>/<key>.json` of an http:// base URL (a 404 means the document is not there). A document that is not
// there has no text. False, with the reason in `error` (as the game's log line states it), when the source as a
// whole cannot be read: no such folder, no connection, a time-out or a status other than 200 and 404.
bool ReadDocuments(const std::string& source, std::map<std::string, std::string>& texts, std::string& error);

} // namespace pondle::check
