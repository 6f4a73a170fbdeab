#pragma once
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace pondle::text {

// The JSON document `text` holds, or a discarded value (`is_discarded()`) when it holds none. The game reads
// every document through here rather than calling the parser on strings, views and pointers alike: the parser
// is a template on its input, and each kind of input would build another copy of it into the web module.
nlohmann::json ParseJson(std::string_view text);

// `object[key] = value`, as one call: the library's key lookup and assignment are built inline, again at every
// key a writer sets, and writers of many keys (the state snapshot, the services' views) set hundreds.
void Put(nlohmann::json& object, const char* key, nlohmann::json value);
void Put(nlohmann::json& object, const std::string& key, nlohmann::json value);

// The object of `members`, as one call: in place of the library's initializer lists, which build inline code
// to tell an object from an array at every place they are written. As with those, the first of a repeated key
// is the one kept.
nlohmann::json Object(std::initializer_list<std::pair<const char*, nlohmann::json>> members);

// The array [first, second] (a grid cell, a point), as one call.
nlohmann::json Pair(nlohmann::json first, nlohmann::json second);

} // namespace pondle::text
