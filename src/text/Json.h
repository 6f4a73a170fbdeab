#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace pondle::text {

// The JSON document `text` holds, or a discarded value (`is_discarded()`) when it holds none. The game reads
// every document through here rather than calling the parser on strings, views and pointers alike: the parser
// is a template on its input, and each kind of input would build another copy of it into the web module.
nlohmann::json ParseJson(std::string_view text);

} // namespace pondle::text
