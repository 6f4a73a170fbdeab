#pragma once
// One document from outside, the other four small and sound: loaded as the game loads them, looked up as the game
// looks them up, then read by the designers' checker.
#include "FuzzSupport.h"
#include "check/DocumentCheck.h"
#include "data/Documents.h"

namespace pondle::fuzz {

inline int DocumentIntoGameAndChecker(const std::string& key, const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto source = [&](const std::string& k) { return k == key ? text : SmallDocument(k); };
  CountingLog log;
  LoadDocuments(source, log);
  ExerciseDataManager(DataManager::GetInstance(), log);

  std::map<std::string, std::string> texts;
  for (const char* k : DocumentKeys) texts[k] = source(k);
  for (const check::Problem& problem : check::CheckDocuments(texts, check::PictureCounts::FromArt()))
    log.Error(problem.text);
  return 0;
}

} // namespace pondle::fuzz
