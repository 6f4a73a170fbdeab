#pragma once
#include "text/Catalogue.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pondle::text {

// Generated from texts/*.json by the build. `texts` is false for a catalogue the build holds only the language
// block of (the web module keeps English's texts alone and fetches the player's catalogue).
struct EmbeddedCatalogue {
  const char* file;
  const char* json;
  bool texts;
};
extern const EmbeddedCatalogue kEmbeddedCatalogues[];
extern const std::size_t kEmbeddedCatalogueCount;

// The languages a build offers, English first and the others in the order the settings offer them. Every one
// but English falls back on English for an entry it lacks; one whose texts the build left out reads wholly as
// English until Take gets them. The catalogues never move: a pointer to one stays good, and reads what Take put.
class LanguageSet {
public:
  LanguageSet(const EmbeddedCatalogue* embedded, std::size_t count);
  LanguageSet(const LanguageSet&) = delete;
  LanguageSet& operator=(const LanguageSet&) = delete;

  const std::vector<const Catalogue*>& List() const { return list_; }
  const Catalogue& English() const { return *list_.front(); }
  const Catalogue* Find(std::string_view tag) const;
  const Catalogue* FindBySetting(int setting) const;
  // The language that best serves a device's preferred languages, in order (navigator.languages): the first
  // whose tag matches one exactly, else whose language matches ("pt-PT" takes "pt-BR", "de-AT" "de"); English
  // when none does.
  const Catalogue& Pick(const std::vector<std::string>& preferred) const;
  // Whether the language's texts are here (false for one the build left them out of, until Take).
  bool HasTexts(const Catalogue& language) const;
  // Takes the catalogue document of language `tag` fetched after start (untrusted): its texts replace that
  // language's, in place. False, with `why`, when it does not read, is another language's, or its setting is
  // not the language's; the entries it leaves out (not well-formed messages, read as English) are added to
  // `problems`.
  bool Take(std::string_view tag, std::string_view json, std::string& why, std::vector<std::string>* problems);
  // What kept an embedded catalogue from being read (it is left out), one line each; empty when all read.
  const std::vector<std::string>& Problems() const { return problems_; }

private:
  std::vector<Catalogue> catalogues_; // English first; never resized after construction
  std::vector<bool> hasTexts_;        // by the index in catalogues_
  std::vector<const Catalogue*> list_;
  std::vector<std::string> problems_;
};

// The built-in set (texts/*.json at the repository's root, embedded at build time), read once, on first use.
LanguageSet& BuiltinLanguageSet();
const std::vector<const Catalogue*>& BuiltinLanguages();
const Catalogue& English();
const Catalogue* FindLanguage(std::string_view tag);
const Catalogue* FindLanguageBySetting(int setting);
const Catalogue& PickLanguage(const std::vector<std::string>& preferred);
bool HasTexts(const Catalogue& language);
const std::vector<std::string>& BuiltinLanguageProblems();

} // namespace pondle::text
