// pondle-check: reads the five configuration documents of a directory or an http:// base URL the way the game
// does and lists every rule they break, errors first, then warnings. Exit status 1 when there is an error.
#include "DocumentCheck.h"
#include "DocumentSource.h"
#include "TextCheck.h"
#include "cli/CommandLine.h"
#include <iostream>

using namespace pondle;

int main(int argc, char** argv) {
  std::string source = "content";
  bool noWarnings = false;
  std::string texts, sources;
  CLI::App app{"Checks the five configuration documents (config, level, monster, path, obstacle) of a folder or an "
               "http:// base URL as the game reads them: one line per problem, errors first. Exit status 1 when "
               "there is an error."};
  cli::UseToolConventions(app, "pondle-check");
  app.add_option("SOURCE", source, "folder or http://HOST:PORT/PATH of the documents")->default_str(source);
  app.add_flag("--no-warnings", noWarnings, "list errors only");
  app.add_option("--texts", texts,
                 "check the players' text catalogues of this folder instead (texts/: one <tag>.json per language, "
                 "each against en.json)");
  app.add_option("--sources", sources, "with --texts: every id the code of this folder asks for must be in English");
  // A status of zero or more ends the program here with that exit code; a negative one means carry
  // on.
  if (int status = cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  // With --texts the run ends inside this block, so SOURCE is not read and --no-warnings has no
  // effect.
  if (!texts.empty()) {
    std::vector<std::string> problems = check::CheckTexts(texts, sources);
    for (const std::string& p : problems) std::cout << "error: " << p << "\n";
    std::cout << texts << ": " << problems.size() << (problems.size() == 1 ? " error" : " errors") << "\n";
    return problems.empty() ? 0 : 1;
  }
  const bool warnings = !noWarnings;

  std::map<std::string, std::string> documents;
  std::string why;
  // Fails only when the source as a whole cannot be read. A single absent document passes through
  // without text and is left to CheckDocuments.
  if (!check::ReadDocuments(source, documents, why)) {
    std::cout << "error: " << source << ": " << why << "\n";
    return 1;
  }

  auto problems = check::CheckDocuments(documents, check::PictureCounts::FromArt());
  int errors = 0, shownWarnings = 0;
  // Prints in the order received, without sorting, so errors come first only if CheckDocuments
  // returns them that way.
  for (const auto& p : problems) {
    // Totals add p.count, not lines: 25 breaches of one error rule print 20 lines plus a summary
    // line standing for 5, and count as 25. Warnings that are switched off are skipped before
    // counting, so the last line then shows 0 warnings.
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
  // Warnings alone leave the exit status at 0.
  return errors ? 1 : 0;
}
