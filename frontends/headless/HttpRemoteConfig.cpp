/*
 * Fetches one JSON document per key from an HTTP server, using one client per fetch. The base
 * class is given a lambda that splits the base URL, requests the keys in turn and returns false
 * with an error text at the first failure.
 */
#include "headless/HttpRemoteConfig.h"
#include <httplib.h>

namespace pondle::headless {

// For host:8080/config/ behind the scheme, origin becomes the scheme with host:8080 and prefix
// becomes /config. The scheme alone is refused, as nothing follows it.
bool HttpRemoteConfig::SplitUrl(const std::string& baseUrl, std::string& origin, std::string& prefix) {
  const std::string scheme = "http://";
  if (baseUrl.rfind(scheme, 0) != 0) return false;
  // Starting past the scheme keeps its own two slashes from being taken as the start of the path.
  std::size_t slash = baseUrl.find('/', scheme.size());
  origin = baseUrl.substr(0, slash);
  prefix = slash == std::string::npos ? std::string() : baseUrl.substr(slash);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return origin.size() > scheme.size();
}

HttpRemoteConfig::HttpRemoteConfig(const std::string& baseUrl, platform::Log* log, double timeoutSeconds)
    : WorkerRemoteConfig(
          [baseUrl, timeoutSeconds](std::map<std::string, std::string>& texts, std::string& error) {
            std::string origin, prefix;
            if (!SplitUrl(baseUrl, origin, prefix)) {
              error = "not an http:// URL: " + baseUrl;
              return false;
            }
            httplib::Client client(origin);
            auto seconds = std::chrono::duration<double>(timeoutSeconds);
            client.set_connection_timeout(std::chrono::duration_cast<std::chrono::microseconds>(seconds));
            client.set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(seconds));
            client.set_write_timeout(std::chrono::duration_cast<std::chrono::microseconds>(seconds));
            for (const std::string& key : Keys()) {
              std::string path = prefix + "/" + key + ".json";
              httplib::Result result = client.Get(path.c_str());
              if (!result) {
                error = "GET " + origin + path + ": " + httplib::to_string(result.error());
                return false;
              }
              // The key is left out of texts, and the remaining keys are still requested.
              if (result->status == 404) continue;
              if (result->status != 200) {
                error = "GET " + origin + path + ": status " + std::to_string(result->status);
                return false;
              }
              texts[key] = result->body;
            }
            return true;
          },
          log) {}

} // namespace pondle::headless
