#pragma once
#include "platform/Prefs.h"

namespace pondle::web {

// Player preferences in localStorage, one entry per key ("pondle.pref.<key>"), written at once.
class LocalStoragePrefs : public platform::Prefs {
public:
  bool HasKey(const std::string& key) override;
  int GetInt(const std::string& key, int fallback = 0) override;
  void SetInt(const std::string& key, int value) override;
  void DeleteKey(const std::string& key) override;
};

} // namespace pondle::web
