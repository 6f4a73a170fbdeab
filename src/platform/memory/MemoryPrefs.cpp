#include "platform/memory/MemoryPrefs.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

// On stdio and plain string code rather than streams: the web module keeps its prefs here, and streams would
// bring the whole of iostreams and locales into it.
namespace pondle::platform {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// "NAME VALUE" with any blanks around and between: a name without blanks and a whole number in int's range,
// and nothing after it.
bool ReadLine(const std::string& line, std::string& key, int& value) {
  std::size_t at = 0;
  while (at < line.size() && IsSpace(line[at])) ++at;
  std::size_t keyStart = at;
  while (at < line.size() && !IsSpace(line[at])) ++at;
  if (at == keyStart) return false;
  key.assign(line, keyStart, at - keyStart);
  // A name with a NUL in it would be written back cut at the NUL, as another name.
  if (key.find('\0') != std::string::npos) return false;
  while (at < line.size() && IsSpace(line[at])) ++at;
  const char* number = line.c_str() + at;
  char* end = nullptr;
  errno = 0;
  long long read = std::strtoll(number, &end, 10);
  if (end == number || errno == ERANGE || read < INT_MIN || read > INT_MAX) return false;
  // only blanks after the number (a NUL, which ends strtoll's text early, is no blank)
  for (std::size_t rest = std::size_t(end - line.c_str()); rest < line.size(); ++rest)
    if (!IsSpace(line[rest])) return false;
  value = int(read);
  return true;
}

} // namespace

MemoryPrefs::MemoryPrefs(std::string path, Log* log) : path_(std::move(path)) {
  // A file edited by hand or cut short: a line that does not read is left out, and the rest still counts.
  std::string text;
  if (!path_.empty()) {
    if (File in{std::fopen(path_.c_str(), "rb"), &std::fclose}) {
      char chunk[4096];
      for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) text.append(chunk, got);
    }
  }
  int lineNumber = 0, unreadable = 0, first = 0;
  std::string key;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t newline = text.find('\n', start);
    std::size_t stop = newline == std::string::npos ? text.size() : newline;
    std::string line = text.substr(start, stop - start);
    start = newline == std::string::npos ? text.size() : newline + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    int value = 0;
    if (ReadLine(line, key, value)) {
      values_[key] = value;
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
    File out{std::fopen(tmp.c_str(), "w"), &std::fclose};
    if (!out) return;
    for (auto& [k, v] : values_) std::fprintf(out.get(), "%s %d\n", k.c_str(), v);
  }
  std::rename(tmp.c_str(), path_.c_str());
}

} // namespace pondle::platform
