#pragma once
#include "online/KeyValueStore.h"
#include <string>

namespace pondle::web {

// Values in the page's localStorage under "<prefix><key>". A write the browser refuses (storage full,
// private mode) reports false and keeps the old value.
class StorageKeyValueStore : public online::KeyValueStore {
public:
  explicit StorageKeyValueStore(std::string prefix) : prefix_(std::move(prefix)) {}
  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
  void Remove(const std::string& key) override;
  std::string Where(const std::string& key) const override { return prefix_ + key; }

private:
  std::string prefix_;
};

} // namespace pondle::web
