#pragma once
#include "data/DocumentFetch.h"
#include <string>
#include <utility>
#include <vector>

namespace pondle::headless {

// One GET of a document from an http:// origin ("http://host:port") whose answer is not trusted: the head is
// read up to 64 KiB (a longer status line or header is refused, not parsed), the body up to `maxBytes` + 1
// bytes (then the answer is cut there), and the whole exchange ends within a few times `timeoutSeconds`.
DocumentAnswer BoundedHttpGet(const std::string& origin, const std::string& path, std::size_t maxBytes,
                              double timeoutSeconds);

// The same for any request: `method` ("GET", "POST", "PUT") with a JSON `body` when not empty, a bearer
// `token` when not empty and `headers` besides. `retryAfter` gets the answer's Retry-After header as it came
// (empty when absent).
DocumentAnswer BoundedHttpExchange(const std::string& origin, const std::string& method, const std::string& path,
                                   const std::string& token, const std::string& body, std::size_t maxBytes,
                                   double timeoutSeconds, std::string* retryAfter = nullptr,
                                   const std::vector<std::pair<std::string, std::string>>& headers = {});

} // namespace pondle::headless
