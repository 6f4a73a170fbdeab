#include "platform/memory/MemoryPrefs.h"
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pondle::platform {

MemoryPrefs::MemoryPrefs(std::string path, Log* log) : path_(std::move(path)) {
  // A file edited by hand or cut short: a line that does not read is left out, and the rest still counts.
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  int lineNumber = 0, unreadable = 0, first = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string key, rest;
    long long value = 0;
    if (fields >> key >> value && !(fields >> rest) && value >= INT_MIN && value <= INT_MAX) {
      values_[key] = int(value);
    } else if (++unreadable == 1) {
      first = lineNumber;
    }
  }
  if (unreadable > 0 && log)
    log->Error("prefs: " + std::to_string(unreadable) + (unreadable == 1 ? " line" : " lines") + " of " + path_ +
               " (the first: line " + std::to_string(first) + ") are not a name and a whole number; left out");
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
