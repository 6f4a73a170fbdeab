/*
 * Loads JSON texts into a map by key. Find returns a file's text exactly as read, while Bundle
 * parses and serialises it again, relying on Load having rejected whatever does not parse.
 */
#include "ConfigDocuments.h"
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pondle::server {

const char* const ConfigDocuments::Keys[5] = {"level", "config", "monster", "path", "obstacle"};

bool ConfigDocuments::Load(const std::string& directory, std::string& error) {
  texts_.clear();
  for (const char* key : Keys) {
    std::string path = directory + "/" + key + ".json";
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened is skipped; the load fails for absence only when none of the
    // keys yields a text.
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    if (!file.good() && !file.eof()) {
      error = "cannot read " + path;
      return false;
    }
    // An empty file fails here too, since empty text is not JSON.
    if (!nlohmann::json::accept(text.str())) {
      error = path + " is not a JSON document";
      return false;
    }
    texts_[key] = text.str();
  }
  if (texts_.empty()) {
    error = "no configuration documents in " + directory;
    return false;
  }
  return true;
}

std::optional<std::string> ConfigDocuments::Find(const std::string& key) const {
  auto found = texts_.find(key);
  if (found == texts_.end()) return std::nullopt;
  return found->second;
}

std::string ConfigDocuments::Bundle() const {
  nlohmann::json bundle = nlohmann::json::object();
  // Keys come out sorted and dump adds no whitespace, so reindenting a file leaves the bundle
  // unchanged.
  for (const auto& [key, text] : texts_) bundle[key] = nlohmann::json::parse(text);
  return bundle.dump();
}

} // namespace pondle::server
