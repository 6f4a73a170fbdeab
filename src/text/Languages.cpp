#include "text/Languages.h"
#include <algorithm>
#include <cctype>

namespace pondle::text {

namespace {

struct Builtin {
  std::vector<Catalogue> catalogues; // English first
  std::vector<const Catalogue*> list;
  std::vector<std::string> problems;

  Builtin() {
    for (std::size_t i = 0; i < kEmbeddedCatalogueCount; ++i) {
      std::string why;
      std::vector<Catalogue::Problem> entries;
      std::optional<Catalogue> c = Catalogue::Parse(kEmbeddedCatalogues[i].json, why, &entries);
      if (!c) {
        problems.push_back(std::string(kEmbeddedCatalogues[i].file) + ": " + why);
        continue;
      }
      for (const auto& p : entries)
        problems.push_back(std::string(kEmbeddedCatalogues[i].file) + ": " + p.id + " " + p.text);
      if (c->Tag() == "en")
        catalogues.insert(catalogues.begin(), std::move(*c));
      else
        catalogues.push_back(std::move(*c));
    }
    if (catalogues.empty() || catalogues.front().Tag() != "en") {
      std::string why;
      catalogues.insert(
          catalogues.begin(),
          *Catalogue::Parse(R"({"language":{"tag":"en","name":"English","setting":1,"plural":"one-is-1"},"texts":{}})",
                            why));
      problems.push_back("no English catalogue: every text shows its id");
    }
    std::sort(catalogues.begin() + 1, catalogues.end(),
              [](const Catalogue& a, const Catalogue& b) { return a.Setting() < b.Setting(); });
    for (Catalogue& c : catalogues) {
      if (&c != &catalogues.front()) c.SetFallback(&catalogues.front());
      list.push_back(&c);
    }
  }
};

const Builtin& Get() {
  static const Builtin builtin;
  return builtin;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string LanguageOf(std::string_view tag) { return Lower(tag.substr(0, tag.find_first_of("-_"))); }

} // namespace

const std::vector<const Catalogue*>& BuiltinLanguages() { return Get().list; }
const Catalogue& English() { return *Get().list.front(); }
const std::vector<std::string>& BuiltinLanguageProblems() { return Get().problems; }

const Catalogue* FindLanguage(std::string_view tag) {
  for (const Catalogue* c : BuiltinLanguages())
    if (Lower(c->Tag()) == Lower(tag)) return c;
  return nullptr;
}

const Catalogue* FindLanguageBySetting(int setting) {
  for (const Catalogue* c : BuiltinLanguages())
    if (c->Setting() == setting) return c;
  return nullptr;
}

const Catalogue& PickLanguage(const std::vector<std::string>& preferred) {
  for (const std::string& tag : preferred) {
    if (const Catalogue* exact = FindLanguage(tag)) return *exact;
    for (const Catalogue* c : BuiltinLanguages())
      if (LanguageOf(c->Tag()) == LanguageOf(tag)) return *c;
  }
  return English();
}

} // namespace pondle::text
