#pragma once
#include "text/Catalogue.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pondle::text {

// The catalogues built into the game (texts/*.json at the repository's root, embedded at build time), English
// first and the others in the order the settings offer them. Each is read once, on first use; every one but
// English falls back on English for an entry it lacks.
const std::vector<const Catalogue*>& BuiltinLanguages();
const Catalogue& English();
const Catalogue* FindLanguage(std::string_view tag);
const Catalogue* FindLanguageBySetting(int setting);

// The built-in language that best serves a device's preferred languages, in order (navigator.languages): the
// first whose tag matches one exactly, else whose language matches ("pt-PT" takes "pt-BR", "de-AT" "de");
// English when none does.
const Catalogue& PickLanguage(const std::vector<std::string>& preferred);

// What kept an embedded catalogue from being read (it is left out), one line each; empty when all read.
const std::vector<std::string>& BuiltinLanguageProblems();

// Generated from texts/*.json by the build.
struct EmbeddedCatalogue {
  const char* file;
  const char* json;
};
extern const EmbeddedCatalogue kEmbeddedCatalogues[];
extern const std::size_t kEmbeddedCatalogueCount;

} // namespace pondle::text
