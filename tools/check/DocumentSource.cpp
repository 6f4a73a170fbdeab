#include "DocumentSource.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <vector>

namespace pondle::check {

namespace {

const std::vector<std::string> Keys{"config", "level", "monster", "path", "obstacle"};
constexpr std::chrono::seconds Timeout{5}; // each connection, read and write, as the simulator waits

bool ReadFolder(const std::string& directory, std::map<std::string, std::string>& texts, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    error = "no content directory " + directory;
    return false;
  }
  for (const std::string& key : Keys) {
    std::ifstream in(directory + "/" + key + ".json", std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    texts[key] = ss.str();
  }
  return true;
}

bool ReadHttp(const std::string& baseUrl, std::map<std::string, std::string>& texts, std::string& error) {
  const std::string scheme = "http://";
  std::size_t slash = baseUrl.find('/', scheme.size());
  std::string origin = baseUrl.substr(0, slash);
  std::string prefix = slash == std::string::npos ? std::string() : baseUrl.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (origin.size() <= scheme.size()) {
    error = "not an http:// URL: " + baseUrl;
    return false;
  }
  httplib::Client client(origin);
  client.set_connection_timeout(Timeout);
  client.set_read_timeout(Timeout);
  client.set_write_timeout(Timeout);
  for (const std::string& key : Keys) {
    std::string path = prefix + "/" + key + ".json";
    httplib::Result result = client.Get(path.c_str());
    if (!result) {
      error = "GET " + origin + path + ": " + httplib::to_string(result.error());
      return false;
    }
    if (result->status == 404) continue;
    if (result->status != 200) {
      error = "GET " + origin + path + ": status " + std::to_string(result->status);
      return false;
    }
    texts[key] = result->body;
  }
  return true;
}

} // namespace

bool ReadDocuments(const std::string& source, std::map<std::string, std::string>& texts, std::string& error) {
  bool ok = source.rfind("http://", 0) == 0 ? ReadHttp(source, texts, error) : ReadFolder(source, texts, error);
  // The wording of the game's own log line, which designers already know from the simulator.
  if (!ok) error = "Remote config: fetch failed: " + error;
  return ok;
}

} // namespace pondle::check
