#pragma once
#include "Settings.h"
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace pondle::server {

// The server's command line. Every option may also come from a PONDLE_* environment variable (a flag given
// on the command line wins), and so may every setting: PONDLE_POOL_SIZE=8 is `--set pool_size=8`.
struct ServerOptions {
  std::string db;
  int port = -1;
  std::string host = "127.0.0.1";
  std::string content = "content";
  std::string namesBlocklist;    // empty: server/names-blocklist.txt
  bool noNamesBlocklist = false; // starts without one (else a blocklist that does not load stops the start)
  std::vector<std::string> origins;
  std::vector<std::string> trustedProxies; // CIDR ranges, each checked by AddressRange::Parse
  std::vector<std::string> assignments;    // --set NAME=VALUE, in order
  std::string logLevel = "info";
  std::string ranks;                  // redis://HOST:PORT of the rank index; none: the database ranks
  std::string ranksPrefix = "pondle"; // the index's keys start with it
  Settings settings;                  // filled by ApplySettings
};

// Adds the server's options to `app`, with their environment variables and a footer listing the settings.
void AddServerOptions(CLI::App& app, ServerOptions& options);
// The environment's PONDLE_<SETTING> values, then the --set assignments; false with `error` on a bad one.
bool ApplySettings(ServerOptions& options, std::string& error);
// PONDLE_BODY_LIMIT for body_limit.
std::string SettingEnvironmentName(const std::string& setting);

} // namespace pondle::server
