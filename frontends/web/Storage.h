#pragma once
#include <optional>
#include <string>

namespace pondle::web {

// The page's localStorage, by key.
class Storage {
public:
  static std::optional<std::string> Get(const std::string& key);
  // False when the browser refuses the write (its quota is full, or storage is off).
  static bool Set(const std::string& key, const std::string& value);
  static void Remove(const std::string& key);
};

} // namespace pondle::web
