#include "platform/memory/MemoryPrefs.h"
#include <cstdio>
#include <fstream>

namespace pondle::platform {

MemoryPrefs::MemoryPrefs(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_);
  std::string key;
  int value;
  while (in >> key >> value) values_[key] = value;
}

int MemoryPrefs::GetInt(const std::string& key, int fallback) {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void MemoryPrefs::SetInt(const std::string& key, int value) {
  values_[key] = value;
  Save();
}

void MemoryPrefs::DeleteKey(const std::string& key) {
  values_.erase(key);
  Save();
}

void MemoryPrefs::Save() const {
  if (path_.empty()) return;
  // Write a new file and move it into place, so a crash never leaves half a file.
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (auto& [k, v] : values_) out << k << ' ' << v << '\n';
  }
  std::rename(tmp.c_str(), path_.c_str());
}

} // namespace pondle::platform
