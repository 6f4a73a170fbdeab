/*
 * Builds the set of languages from the embedded catalogues and answers lookups on it by tag, by
 * setting or by a device's preferences. The constructor parses and orders the catalogues, then
 * fixes the pointers that the lookups return. Take later replaces one catalogue in place, so those
 * pointers stay good. The free functions at the end pass their calls to a single shared set.
 */
#include "text/Languages.h"
#include <algorithm>
#include <cctype>

namespace pondle::text {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// With no separator find_first_of gives npos, so the whole tag is kept: "pt_BR" gives "pt" and
// "de" gives "de".
std::string LanguageOf(std::string_view tag) { return Lower(tag.substr(0, tag.find_first_of("-_"))); }

void AddProblems(std::string_view file, const std::vector<Catalogue::Problem>& entries,
                 std::vector<std::string>& problems) {
  for (const auto& p : entries) problems.push_back(std::string(file) + ": " + p.id + " " + p.text);
}

} // namespace

LanguageSet::LanguageSet(const EmbeddedCatalogue* embedded, std::size_t count) {
  // Each catalogue travels with its texts flag through the reordering below, so hasTexts_ ends up
  // in the same order as catalogues_.
  std::vector<std::pair<Catalogue, bool>> read;
  for (std::size_t i = 0; i < count; ++i) {
    std::string why;
    std::vector<Catalogue::Problem> entries;
    std::optional<Catalogue> c = Catalogue::Parse(embedded[i].json, why, &entries);
    if (!c) {
      problems_.push_back(std::string(embedded[i].file) + ": " + why);
      continue;
    }
    AddProblems(embedded[i].file, entries, problems_);
    read.emplace_back(std::move(*c), embedded[i].texts);
  }
  auto english = std::find_if(read.begin(), read.end(), [](const auto& c) { return c.first.Tag() == "en"; });
  if (english != read.end()) {
    std::rotate(read.begin(), english, english + 1);
  } else {
    std::string why;
    // English() and the fallbacks need a first entry, so an empty English catalogue stands in when
    // none was read.
    read.insert(read.begin(),
                {*Catalogue::Parse(
                     R"({"language":{"tag":"en","name":"English","setting":1,"plural":"one-is-1"},"texts":{}})", why),
                 true});
    problems_.push_back("no English catalogue: every text shows its id");
  }
  // Sorting starts after the first entry, so English stays in front whatever its setting; equal
  // settings keep their embedded order.
  std::stable_sort(read.begin() + 1, read.end(),
                   [](const auto& a, const auto& b) { return a.first.Setting() < b.first.Setting(); });
  for (auto& [catalogue, texts] : read) {
    catalogues_.push_back(std::move(catalogue));
    hasTexts_.push_back(texts);
  }
  // Pointers are taken only once catalogues_ is full, because a push_back that reallocates would
  // leave earlier ones dangling.
  for (Catalogue& c : catalogues_) {
    if (&c != &catalogues_.front()) c.SetFallback(&catalogues_.front());
    list_.push_back(&c);
  }
}

const Catalogue* LanguageSet::Find(std::string_view tag) const {
  for (const Catalogue* c : list_)
    if (Lower(c->Tag()) == Lower(tag)) return c;
  return nullptr;
}

const Catalogue* LanguageSet::FindBySetting(int setting) const {
  for (const Catalogue* c : list_)
    if (c->Setting() == setting) return c;
  return nullptr;
}

const Catalogue& LanguageSet::Pick(const std::vector<std::string>& preferred) const {
  // Both checks run for one tag before the next is tried, so an earlier preference wins even on a
  // looser match: with "pt-BR" and "de" on offer, {"pt-PT", "de"} gives "pt-BR".
  for (const std::string& tag : preferred) {
    if (const Catalogue* exact = Find(tag)) return *exact;
    for (const Catalogue* c : list_)
      if (LanguageOf(c->Tag()) == LanguageOf(tag)) return *c;
  }
  return English();
}

bool LanguageSet::HasTexts(const Catalogue& language) const {
  for (std::size_t i = 0; i < catalogues_.size(); ++i)
    if (&catalogues_[i] == &language) return hasTexts_[i];
  return true; // not one of this set's: whatever it holds is all it has
}

// Every check comes before the assignment, so a refused document leaves the language as it was.
// `problems` is added to only on success.
bool LanguageSet::Take(std::string_view tag, std::string_view json, std::string& why,
                       std::vector<std::string>* problems) {
  auto at = std::find_if(catalogues_.begin(), catalogues_.end(), [&](const Catalogue& c) { return c.Tag() == tag; });
  if (at == catalogues_.end()) {
    why = "the game has no language " + std::string(tag);
    return false;
  }
  std::vector<Catalogue::Problem> entries;
  std::optional<Catalogue> taken = Catalogue::Parse(json, why, &entries);
  if (!taken) return false;
  if (taken->Tag() != tag) {
    why = "it is the catalogue of " + taken->Tag();
    return false;
  }
  // the setting is what a device keeps for the choice: a catalogue that changed it would change the choice
  if (taken->Setting() != at->Setting()) {
    why = "its setting " + std::to_string(taken->Setting()) + " is not " + at->Tag() + "'s " +
          std::to_string(at->Setting());
    return false;
  }
  if (problems) AddProblems(std::string(tag) + ".json", entries, *problems);
  *at = std::move(*taken);
  // The assignment overwrote the fallback pointer along with the texts, so it is set again.
  // English, in front, gets none.
  if (at != catalogues_.begin()) at->SetFallback(&catalogues_.front());
  hasTexts_[std::size_t(at - catalogues_.begin())] = true;
  return true;
}

LanguageSet& BuiltinLanguageSet() {
  // A function's static is built on the first call, and only once even if threads race to it.
  static LanguageSet builtin(kEmbeddedCatalogues, kEmbeddedCatalogueCount);
  return builtin;
}

const std::vector<const Catalogue*>& BuiltinLanguages() { return BuiltinLanguageSet().List(); }
const Catalogue& English() { return BuiltinLanguageSet().English(); }
const std::vector<std::string>& BuiltinLanguageProblems() { return BuiltinLanguageSet().Problems(); }
const Catalogue* FindLanguage(std::string_view tag) { return BuiltinLanguageSet().Find(tag); }
const Catalogue* FindLanguageBySetting(int setting) { return BuiltinLanguageSet().FindBySetting(setting); }
const Catalogue& PickLanguage(const std::vector<std::string>& preferred) {
  return BuiltinLanguageSet().Pick(preferred);
}
bool HasTexts(const Catalogue& language) { return BuiltinLanguageSet().HasTexts(language); }

} // namespace pondle::text
