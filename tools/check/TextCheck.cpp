/*
 * Collects every problem in a folder of language catalogues as lines of text instead of stopping
 * at the first. Each .json file is parsed and checked by itself, then the catalogues that parsed
 * are compared with en.json. If a source folder is given, its code is searched for string literals
 * that look like text ids, and those English lacks are reported. The group names that decide which
 * literals count come from the English catalogue, so this search has to come last.
 */
#include "TextCheck.h"
#include "text/Catalogue.h"
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace pondle::check {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every literal of a source file that reads as a text id of one of `groups` ("menu.play" for the group "menu"),
// with the file it is in.
void IdsUsedIn(const std::string& sources, const std::set<std::string>& groups,
               std::map<std::string, std::string>& used) {
  // The quotes are part of the match, so only a whole literal counts: "menu.play.title" gives
  // "menu" and ".play.title", while "menu." does not match because a dot needs a character after
  // it.
  static const std::regex literal(R"re("([a-z][A-Za-z0-9_]*)((\.[A-Za-z0-9_]+)+)")re");
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(sources, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".cpp" && p.extension() != ".h") continue;
    std::string text = ReadFile(p);
    // emplace keeps the first file found for an id, so an id used in many places is reported once.
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
      if (groups.count((*m)[1].str())) used.emplace((*m)[1].str() + (*m)[2].str(), fs::relative(p, sources).string());
  }
}

} // namespace

std::vector<std::string> CheckTexts(const std::string& folder, const std::string& sources) {
  std::vector<std::string> problems;
  std::map<std::string, text::Catalogue> catalogues; // by file name
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  if (ec) return {folder + ": cannot be read (" + ec.message() + ")"};
  // Directory order is unspecified; sorting keeps the report stable and settles which of two
  // clashing files is blamed.
  std::sort(files.begin(), files.end());
  std::map<int, std::string> settings;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    std::string why;
    std::vector<text::Catalogue::Problem> entries;
    std::optional<text::Catalogue> c = text::Catalogue::Parse(ReadFile(file), why, &entries);
    if (!c) {
      problems.push_back(name + ": " + why);
      continue;
    }
    // Malformed entries do not discard the catalogue; it still takes part in the comparisons
    // below.
    for (const auto& p : entries) problems.push_back(name + ": " + p.id + ": malformed: " + p.text);
    if (file.stem().string() != c->Tag())
      problems.push_back(name + ": the tag is \"" + c->Tag() + "\": the file must be named " + c->Tag() + ".json");
    // If de.json and fr.json both have setting 2, de.json claims it first and fr.json is reported.
    auto [at, fresh] = settings.emplace(c->Setting(), name);
    if (!fresh)
      problems.push_back(name + ": the setting " + std::to_string(c->Setting()) + " is " + at->second + "'s too");
    catalogues.emplace(name, std::move(*c));
  }
  auto english = catalogues.find("en.json");
  if (english == catalogues.end()) {
    problems.push_back(folder + ": no readable en.json, the reference every language is checked against");
    return problems;
  }
  if (english->second.Setting() != 1) problems.push_back("en.json: English keeps the setting 1");
  for (const auto& [name, c] : catalogues) {
    // Compares addresses to skip the reference itself.
    if (&c == &english->second) continue;
    for (const auto& p : text::Catalogue::Compare(english->second, c))
      problems.push_back(name + ": " + p.id + " " + p.text);
  }
  if (!sources.empty()) {
    std::set<std::string> groups;
    // An id without a dot becomes a group as a whole, since substr then takes everything.
    for (const auto& [id, message] : english->second.Texts()) groups.insert(id.substr(0, id.find('.')));
    std::map<std::string, std::string> used;
    IdsUsedIn(sources, groups, used);
    for (const auto& [id, where] : used)
      if (!english->second.Has(id)) problems.push_back("en.json: " + id + " is missing (asked for in " + where + ")");
  }
  return problems;
}

} // namespace pondle::check
