#pragma once
#include "data/DocumentFetch.h"
#include <string>

namespace pondle::headless {

// One GET of a document from an http:// origin ("http://host:port") whose answer is not trusted: the head is
// read up to 64 KiB (a longer status line or header is refused, not parsed), the body up to `maxBytes` + 1
// bytes (then the answer is cut there), and the whole exchange ends within a few times `timeoutSeconds`.
DocumentAnswer BoundedHttpGet(const std::string& origin, const std::string& path, std::size_t maxBytes,
                              double timeoutSeconds);

} // namespace pondle::headless
