#pragma once
#include "online/KeyValueStore.h"
#include <map>
#include <string>

namespace pondle::headless {

// Values kept as one file per key in a directory (`<dir>/<key>`), each written to a temporary file and
// renamed over the old one, so a process killed half-way leaves the old value whole. An empty directory
// keeps the values in memory for the life of the object.
class FileKeyValueStore : public online::KeyValueStore {
public:
  explicit FileKeyValueStore(std::string directory);

  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
  void Remove(const std::string& key) override;

  // Whether `key` may name a file: letters, digits, '.', '_' and '-', not starting with '.'.
  static bool IsPlainKey(const std::string& key);

private:
  std::string Path(const std::string& key) const { return directory_ + "/" + key; }
  std::string directory_;
  std::map<std::string, std::string> memory_; // used when directory_ is empty
};

} // namespace pondle::headless
