#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace pondle::server {

// A replay as it is kept with its run: zlib at the default level (a replay's JSON shrinks six- to ninefold).
// Empty when zlib fails.
std::string Compressed(const std::string& text);
// A kept replay's text; none when it does not unpack within `limit` bytes.
std::optional<std::string> Uncompressed(const std::string& compressed, std::size_t limit);

} // namespace pondle::server
