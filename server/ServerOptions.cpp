/*
 * Binds the command line and the environment to a ServerOptions in two steps. AddServerOptions
 * registers each option against a field, and CLI11 writes the fields while it parses;
 * ApplySettings must run after that parse, since it reads the --set assignments collected there.
 * Both walk Settings::Describe(), so a setting added to that table gets its help row and its
 * environment variable with no change here.
 */
#include "ServerOptions.h"
#include "Address.h"
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace pondle::server {

std::string SettingEnvironmentName(const std::string& setting) {
  std::string name = "PONDLE_";
  // toupper is undefined for a negative char, hence the cast; digits and underscores pass through
  // as they are.
  for (char c : setting) name += char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// CLI11 keeps references to the fields, so `o` has to outlive the parse, and defaults shown by
// capture_default_str are those `o` holds now.
void AddServerOptions(CLI::App& app, ServerOptions& o) {
  app.add_option("--db", o.db, "storage: sqlite:PATH or postgresql://user@host:port/db")
      ->envname("PONDLE_DB")
      ->required();
  app.add_option("--port", o.port, "port to listen on; 0 picks a free one and prints it")
      ->envname("PONDLE_PORT")
      ->check(CLI::Range(0, 65535))
      ->required();
  app.add_option("--host", o.host, "address to listen on")->envname("PONDLE_HOST")->capture_default_str();
  app.add_option("--content", o.content, "folder of the configuration documents served")
      ->envname("PONDLE_CONTENT")
      ->capture_default_str();
  CLI::Option* blocklist =
      app.add_option("--names-blocklist", o.namesBlocklist,
                     "file of words no chosen name may contain, one a line (default: server/names-blocklist.txt); "
                     "the server does not start without one unless --no-names-blocklist says so")
          ->envname("PONDLE_NAMES_BLOCKLIST");
  // Giving this together with --names-blocklist fails the parse, so neither can silently override
  // the other.
  app.add_flag("--no-names-blocklist", o.noNamesBlocklist,
               "start without a names blocklist: chosen names are then checked by the other rules only")
      ->envname("PONDLE_NO_NAMES_BLOCKLIST")
      ->excludes(blocklist);
  app.add_option("--origin", o.origins,
                 "page origin allowed to call the server (CORS); repeatable, or a list "
                 "separated by commas")
      ->envname("PONDLE_ORIGIN")
      ->delimiter(',');
  app.add_option("--trusted-proxy", o.trustedProxies,
                 "CIDR of a proxy in front (127.0.0.1/32): from it, the client is the last address in "
                 "X-Forwarded-For that is no trusted proxy; repeatable, or a list separated by commas")
      ->envname("PONDLE_TRUSTED_PROXY")
      ->delimiter(',')
      ->check(CLI::Validator(
          [](std::string& text) {
            // An empty string means the value passed; other text is the error shown. The delimiter
            // has already split a list, so each range is checked by itself.
            return AddressRange::Parse(text) ? std::string() : "not an address or network: " + text;
          },
          "CIDR"));
  app.add_option("--ranks", o.ranks,
                 "redis://HOST:PORT: boards of millions of players rank from sorted sets in this Redis, the "
                 "database staying the record (its password, if any, in PONDLE_REDIS_PASSWORD)")
      ->envname("PONDLE_RANKS");
  app.add_option("--ranks-prefix", o.ranksPrefix, "start of the rank index's keys: one prefix per database")
      ->envname("PONDLE_RANKS_PREFIX")
      ->capture_default_str();
  // The assignments are only collected here: a wrong name or value comes to light in
  // ApplySettings, not in the parse.
  app.add_option("--set", o.assignments, "NAME=VALUE: changes a setting (below); repeatable");
  app.add_option("--log-level", o.logLevel, "least level logged: debug, info (a line per request), warn, error")
      ->envname("PONDLE_LOG_LEVEL")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();

  std::string footer = "Settings (--set NAME=VALUE, or the environment variable named):\n";
  // A fresh object, so the help shows the built-in defaults whatever `o.settings` holds.
  Settings defaults;
  for (const Settings::Entry& e : Settings::Describe()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-25s %-10s %-32s %s\n", e.name, defaults.Get(e.name).c_str(),
                  SettingEnvironmentName(e.name).c_str(), e.meaning);
    footer += line;
  }
  app.footer(footer);
}

// Stops at the first bad value and leaves the earlier ones applied, so `o.settings` is only fit
// for use after true.
bool ApplySettings(ServerOptions& o, std::string& error) {
  for (const Settings::Entry& e : Settings::Describe()) {
    std::string variable = SettingEnvironmentName(e.name);
    const char* value = std::getenv(variable.c_str());
    // A variable that is set but empty is not skipped: Set refuses the empty value.
    if (value && !o.settings.Set(std::string(e.name) + "=" + value, error)) {
      error = variable + ": " + error;
      return false;
    }
  }
  // A repeated name keeps its last value: pool_size=8 and then pool_size=16 leaves 16.
  for (const std::string& assignment : o.assignments)
    if (!o.settings.Set(assignment, error)) return false;
  // Checked last because it compares settings with each other, and a pair may disagree until both
  // are set.
  return o.settings.Check(error);
}

} // namespace pondle::server
