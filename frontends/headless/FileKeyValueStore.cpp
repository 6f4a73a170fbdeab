/*
 * Stores string values under checked keys, either in a map or as files, depending on whether a
 * directory was given. Each access checks the key first, so a refused key reads as absent, fails
 * to be set and is ignored on removal.
 */
#include "headless/FileKeyValueStore.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pondle::headless {

FileKeyValueStore::FileKeyValueStore(std::string directory) : directory_(std::move(directory)) {
  if (directory_.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(directory_, ignored);
}

// Without slashes and without a leading dot, a key such as ../x cannot name a path outside the
// directory.
bool FileKeyValueStore::IsPlainKey(const std::string& key) {
  if (key.empty() || key.size() > 100 || key[0] == '.') return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

std::optional<std::string> FileKeyValueStore::Get(const std::string& key) {
  if (!IsPlainKey(key)) return std::nullopt;
  if (directory_.empty()) {
    auto it = memory_.find(key);
    if (it == memory_.end()) return std::nullopt;
    return it->second;
  }
  std::ifstream in(Path(key), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

bool FileKeyValueStore::Set(const std::string& key, const std::string& value) {
  if (!IsPlainKey(key)) return false;
  if (directory_.empty()) {
    memory_[key] = value;
    return true;
  }
  std::string temporary = Path(key) + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  // Each call stands before the && so that it runs even after a failure, and the file is closed in
  // any case.
  bool ok = std::fwrite(value.data(), 1, value.size(), file) == value.size();
  ok = std::fflush(file) == 0 && ok;
  // Contents are forced to disk before the rename, so the final name is not given to data still in
  // memory.
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), Path(key).c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

void FileKeyValueStore::Remove(const std::string& key) {
  if (!IsPlainKey(key)) return;
  if (directory_.empty()) {
    memory_.erase(key);
    return;
  }
  std::remove(Path(key).c_str());
}

} // namespace pondle::headless
