#pragma once
#include <optional>
#include <string>

namespace pondle::online {

// Small durable values by key (localStorage in the browser, files under --data natively). Keys are plain
// names chosen by the code ([a-z0-9._-]); a write either replaces the whole value or leaves the old one.
class KeyValueStore {
public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> Get(const std::string& key) = 0;
  // False when the value could not be kept (a full or read-only store).
  virtual bool Set(const std::string& key, const std::string& value) = 0;
  virtual void Remove(const std::string& key) = 0;
  // Where a person finds the value of `key` (a localStorage key, a file), for log lines.
  virtual std::string Where(const std::string& key) const { return key; }
};

} // namespace pondle::online
