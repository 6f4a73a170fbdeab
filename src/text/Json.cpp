/*
 * Wraps the JSON library's parsing, key assignment and object and array building in plain
 * functions, so callers share one compiled copy of each.
 */
#include "text/Json.h"

namespace pondle::text {

nlohmann::json ParseJson(std::string_view text) {
  // The false turns exceptions off: malformed text gives a discarded value instead of a throw.
  return nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, false);
}

void Put(nlohmann::json& object, const char* key, nlohmann::json value) { object[key] = std::move(value); }

void Put(nlohmann::json& object, const std::string& key, nlohmann::json value) { object[key] = std::move(value); }

nlohmann::json Object(std::initializer_list<std::pair<const char*, nlohmann::json>> members) {
  nlohmann::json object = nlohmann::json::object();
  // emplace leaves a key that is already there alone.
  for (const auto& [key, value] : members) object.emplace(key, value);
  return object;
}

nlohmann::json Pair(nlohmann::json first, nlohmann::json second) {
  nlohmann::json pair = nlohmann::json::array();
  pair.push_back(std::move(first));
  pair.push_back(std::move(second));
  return pair;
}

} // namespace pondle::text
