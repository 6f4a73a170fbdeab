// pondle-check: reads the five configuration documents of a directory or an http:// base URL the way the game
// does and lists every rule they break, errors first, then warnings. Exit status 1 when there is an error.
#include "DocumentCheck.h"
#include "cli/CommandLine.h"
#include "headless/DirectoryRemoteConfig.h"
#include "headless/HttpRemoteConfig.h"
#include "platform/memory/CapturedLog.h"
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>

using namespace pondle;

namespace {

// Fetches every key through the same remote-configuration source the simulator uses; false when the source as a
// whole cannot be read.
bool Fetch(const std::string& source, std::map<std::string, std::string>& texts, platform::CapturedLog& log) {
  std::unique_ptr<headless::WorkerRemoteConfig> remote;
  if (source.rfind("http://", 0) == 0)
    remote = std::make_unique<headless::HttpRemoteConfig>(source, &log);
  else
    remote = std::make_unique<headless::DirectoryRemoteConfig>(source, &log);
  std::promise<bool> fetched;
  remote->Fetch(0, [&](bool ok) { fetched.set_value(ok); });
  if (!fetched.get_future().get()) return false;
  std::promise<bool> activated;
  remote->Activate([&](bool ok) { activated.set_value(ok); });
  if (!activated.get_future().get()) return false;
  for (const std::string& key : headless::WorkerRemoteConfig::Keys()) texts[key] = remote->GetString(key);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::string source = "content";
  bool noWarnings = false;
  CLI::App app{"Checks the five configuration documents (config, level, monster, path, obstacle) of a folder or an "
               "http:// base URL as the game reads them: one line per problem, errors first. Exit status 1 when "
               "there is an error."};
  cli::UseToolConventions(app, "pondle-check");
  app.add_option("SOURCE", source, "folder or http://HOST:PORT/PATH of the documents")->default_str(source);
  app.add_flag("--no-warnings", noWarnings, "list errors only");
  if (int status = cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  const bool warnings = !noWarnings;

  platform::CapturedLog log;
  std::map<std::string, std::string> texts;
  if (!Fetch(source, texts, log)) {
    std::string why = "cannot be read";
    for (const auto& line : log.All())
      if (line.error) why = line.text;
    std::cout << "error: " << source << ": " << why << "\n";
    return 1;
  }

  auto problems = check::CheckDocuments(texts, check::PictureCounts::FromArt());
  int errors = 0, shownWarnings = 0;
  for (const auto& p : problems) {
    if (p.error)
      errors += p.count;
    else if (!warnings)
      continue;
    else
      shownWarnings += p.count;
    std::cout << (p.error ? "error: " : "warning: ") << p.text << "\n";
  }
  std::cout << source << ": " << errors << (errors == 1 ? " error, " : " errors, ") << shownWarnings
            << (shownWarnings == 1 ? " warning" : " warnings") << "\n";
  return errors ? 1 : 0;
}
