// pondle-check: reads the five configuration documents of a directory or an http:// base URL the way the game
// does and lists every rule they break, errors first, then warnings. Exit status 1 when there is an error.
#include "DocumentCheck.h"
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

int Usage() {
  std::cerr << "usage: pondle-check [--no-warnings] [DIR | http://HOST:PORT/PATH]\n"
               "  Checks config.json, level.json, monster.json, path.json and obstacle.json (default DIR: content).\n";
  return 2;
}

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
  bool warnings = true;
  bool sourceGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--no-warnings")
      warnings = false;
    else if (arg == "-h" || arg == "--help")
      return Usage(), 0;
    else if (!arg.empty() && arg[0] == '-')
      return Usage();
    else if (sourceGiven)
      return Usage();
    else
      source = arg, sourceGiven = true;
  }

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
