#pragma once
#include "platform/Log.h"
#include "platform/Prefs.h"
#include <map>
#include <string>

namespace pondle::platform {

// Preferences in memory, optionally kept in a small text file (one "key value" per line).
class MemoryPrefs : public platform::Prefs {
public:
  MemoryPrefs() = default;
  // Loads `path` when it exists and writes every change back to it; lines that do not read are left out, with
  // one error line in `log`.
  explicit MemoryPrefs(std::string path, Log* log = nullptr);
  bool HasKey(const std::string& key) override { return values_.count(key) != 0; }
  int GetInt(const std::string& key, int fallback = 0) override;
  void SetInt(const std::string& key, int value) override;
  void DeleteKey(const std::string& key) override;
  const std::map<std::string, int>& Values() const { return values_; }

private:
  void Save() const;
  std::string path_;
  std::map<std::string, int> values_;
};

} // namespace pondle::platform
