#include "web/LocalStoragePrefs.h"
#include "web/Storage.h"
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace pondle::web {

static std::string Entry(const std::string& key) { return "pondle.pref." + key; }

bool LocalStoragePrefs::HasKey(const std::string& key) { return Storage::Get(Entry(key)).has_value(); }

int LocalStoragePrefs::GetInt(const std::string& key, int fallback) {
  auto text = Storage::Get(Entry(key));
  if (!text || text->empty()) return fallback;
  // the player can edit localStorage: anything but a whole number in range reads as the fallback
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text->c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return fallback;
  return int(value);
}

void LocalStoragePrefs::SetInt(const std::string& key, int value) { Storage::Set(Entry(key), std::to_string(value)); }
void LocalStoragePrefs::DeleteKey(const std::string& key) { Storage::Remove(Entry(key)); }

} // namespace pondle::web
