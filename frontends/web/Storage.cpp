/*
 * Passes keys and values to the page as C strings and turns its answers into C++ values.
 */
#include "web/Storage.h"
#include "web/WebBridge.h"
#include <cstdlib>

namespace pondle::web {

std::optional<std::string> Storage::Get(const std::string& key) {
  char* value = pondle_js_storage_get(key.c_str());
  // Null means the key is absent; an empty value still comes back as a string.
  if (!value) return std::nullopt;
  std::string out(value);
  std::free(value);
  return out;
}

bool Storage::Set(const std::string& key, const std::string& value) {
  return pondle_js_storage_set(key.c_str(), value.c_str()) != 0;
}
void Storage::Remove(const std::string& key) { pondle_js_storage_remove(key.c_str()); }

} // namespace pondle::web
