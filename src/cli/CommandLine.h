#pragma once
// The command line every tool of the project shares (CLI11): --help prints the usage on standard output and
// exits 0, --version prints "NAME VERSION" and exits 0, --opt=value means --opt value, an option given twice
// keeps the last value, and an error goes to standard error with exit status 2.
#include "PondleVersion.h"
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace pondle::cli {

// An error names the tool and where its usage is: "NAME: what went wrong", "Run 'NAME --help' for the usage."
inline void UseToolErrors(CLI::App& app, const std::string& name) {
  app.failure_message([name](const CLI::App*, const CLI::Error& e) {
    return name + ": " + e.what() + "\nRun '" + name + " --help' for the usage.\n";
  });
}

inline void UseToolConventions(CLI::App& app, const std::string& name) {
  app.name(name);
  app.set_version_flag("--version", name + " " + PONDLE_VERSION, "Print the name and version and exit");
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  UseToolErrors(app, name);
}

// Parses the command line, naming an unknown argument before any missing one: CLI11 reports what is required
// first, and "--db is required" hides the mistyped option that was meant to be it.
inline void ParseNamingUnknownFirst(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError&) {
    std::vector<std::string> unknown = app.remaining(true);
    if (!unknown.empty()) throw CLI::ExtrasError(unknown);
    throw;
  }
}

// Parses the command line: -1 when the tool goes on, else the status to exit with (the help, the version or
// the error printed).
inline int ParseToolCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    ParseNamingUnknownFirst(app, argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return -1;
}

} // namespace pondle::cli
