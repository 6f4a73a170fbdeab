#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pondle {

namespace platform {
class Log;
}

// Reads and writes the documents' records. Four documents wrap their records as {"data": [...]};
// "config" is one plain object. Absent members keep their defaults, absent arrays read empty, absent nested
// records read as all-absent, and null reads as absent. A member of the wrong type, a missing "data" or text
// that is no JSON fails the whole document. Nothing here throws.
//
// T is one of ConfigModel, LevelModel, MonsterConfigModel, WalkingPaths, ObstacleModel.
class JsonHelper {
public:
  // The form of the four wrapped documents.
  template <class T> struct Wrapper { std::vector<T> data; };

  // The records of a wrapper text; an empty array, with one error line, when the text is broken.
  template <class T> static std::vector<T> FromJson(const std::string& json, platform::Log& log);
  // The wrapper text of `array`, compact or indented.
  template <class T> static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false);

  // The records of a wrapper text, or none with the reason in `error`.
  template <class T> static std::optional<std::vector<T>> TryFromJson(const std::string& json, std::string& error);
  // One record from a plain object text (the "config" document), or none with the reason in `error`.
  template <class T> static std::optional<T> TryObjectFromJson(const std::string& json, std::string& error);
  // One record as a plain object text, compact or indented.
  template <class T> static std::string ObjectToJson(const T& record, bool prettyPrint = false);
};

} // namespace pondle
