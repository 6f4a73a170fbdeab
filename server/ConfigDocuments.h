#pragma once
#include <map>
#include <optional>
#include <string>

namespace pondle::server {

// The five configuration documents the server serves as the game's remote configuration, read once at
// start from a directory. Each must be a JSON document; a missing one is served as 404.
class ConfigDocuments {
public:
  // The keys, in the order the game loads them.
  static const char* const Keys[5];

  // Reads DIR/<key>.json for each key; false with `error` when a present file is unreadable or not JSON.
  bool Load(const std::string& directory, std::string& error);
  // The text of one document; none for an unknown key or a missing file.
  std::optional<std::string> Find(const std::string& key) const;
  const std::map<std::string, std::string>& All() const { return texts_; }
  // All documents in one JSON object (key to document), as the server keeps the set it served.
  std::string Bundle() const;

private:
  std::map<std::string, std::string> texts_;
};

} // namespace pondle::server
