#pragma once
#include <string>

namespace pondle::platform {

// Small player preferences kept on the device: integers by key.
class Prefs {
public:
  virtual ~Prefs() = default;
  virtual bool HasKey(const std::string& key) = 0;
  // The stored value, or `fallback` when the key is absent.
  virtual int GetInt(const std::string& key, int fallback = 0) = 0;
  // Stores at once; there is no separate save step.
  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
};

} // namespace pondle::platform
