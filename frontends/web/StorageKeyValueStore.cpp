/*
 * Puts the prefix before every key; reads and removals go through Storage, while writes call the
 * page directly and report whether the value was kept.
 */
#include "web/StorageKeyValueStore.h"
#include "web/Storage.h"
#include "web/WebBridge.h"

namespace pondle::web {

std::optional<std::string> StorageKeyValueStore::Get(const std::string& key) { return Storage::Get(prefix_ + key); }

bool StorageKeyValueStore::Set(const std::string& key, const std::string& value) {
  return pondle_js_storage_try_set((prefix_ + key).c_str(), value.c_str()) != 0;
}

void StorageKeyValueStore::Remove(const std::string& key) { Storage::Remove(prefix_ + key); }

} // namespace pondle::web
