#pragma once
#include <string>
#include <vector>

namespace pondle::check {

// Checks the players' text catalogues of a folder (one <tag>.json per language, en.json the reference): each
// reads as a catalogue with well-formed messages, is named after its tag, has a setting number of its own, and
// holds exactly English's ids with English's placeholders. When `sources` is given, every literal of the code
// there that reads as an id of one of English's groups ("menu.play", "menu" being a group) must be in English.
// One line per problem, each naming its file and entry.
std::vector<std::string> CheckTexts(const std::string& folder, const std::string& sources = "");

} // namespace pondle::check
