/*
 * Maps the game's record types to and from JSON, with one overloaded ReadValue and one overloaded
 * Write per type. Reading parses the whole text, then walks down the records through Member,
 * carrying the path of the current value so that an error can name it. The first value of a wrong
 * type or range throws ReadError, which the entry points turn into an error text, so a document is
 * read whole or not at all. Writing builds an ordered tree and dumps it. A new field needs a line
 * in both its type's ReadValue and its Write.
 */
#include "data/JsonHelper.h"
#include "data/ConfigModel.h"
#include "data/LevelModel.h"
#include "data/MonsterConfigModel.h"
#include "data/ObstacleModel.h"
#include "data/WalkingPaths.h"
#include "platform/Log.h"
#include "text/Json.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace pondle {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Thrown only inside this file; every entry point catches it.
struct ReadError {
  // Not derived from std::exception, so the entry points need a handler of its own for it.
  std::string what;
};

// Joins a member to its parent's path: "data[2]" and "bonus" give "data[2].bonus", while at the
// top level the name stands alone without a leading dot.
std::string At(const std::string& where, const std::string& name) { return where.empty() ? name : where + "." + name; }

// Builds texts such as "data[2].bonus.time: expected a 32-bit whole number, found string"; an
// empty path reads as "the document".
[[noreturn]] void Fail(const std::string& where, const char* expected, const json& value) {
  throw ReadError{(where.empty() ? std::string("the document") : where) + ": expected " + expected + ", found " +
                  value.type_name()};
}

// ---- reading: one ReadValue per field type; a null member counts as absent

void ReadValue(const json& v, const std::string& where, int& out) {
  if (v.is_number_integer()) {
    // The signed and unsigned forms are compared in their own type, because a huge unsigned value
    // read as signed could wrap into range. 2147483647 fits; 2147483648 does not.
    bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                                       : (v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                          v.get<std::int64_t>() <= std::numeric_limits<int>::max());
    if (!fits) Fail(where, "a 32-bit whole number", v);
    out = int(v.get<std::int64_t>());
    return;
  }
  if (v.is_number_float()) {
    // 6.0 is accepted as 6; a fraction is not a whole number.
    double d = v.get<double>();
    // The range is tested before the cast, since converting an out-of-range double to int is
    // undefined. 6.5 fails the floor test and falls through to the error.
    if (std::isfinite(d) && d == std::floor(d) && d >= double(std::numeric_limits<int>::min()) &&
        d <= double(std::numeric_limits<int>::max())) {
      out = int(d);
      return;
    }
  }
  Fail(where, "a 32-bit whole number", v);
}

void ReadValue(const json& v, const std::string& where, float& out) {
  if (!v.is_number()) Fail(where, "a number", v);
  double d = v.get<double>();
  // Written as a negated comparison so that NaN fails as well. 1e39 is a valid double but lies
  // beyond FLT_MAX, about 3.4e38, and is refused. Whole numbers are accepted for a float field.
  if (!(std::fabs(d) <= double(FLT_MAX))) Fail(where, "a number in single-precision range", v);
  out = float(d);
}

void ReadValue(const json& v, const std::string& where, bool& out) {
  if (!v.is_boolean()) Fail(where, "true or false", v);
  out = v.get<bool>();
}

void ReadValue(const json& v, const std::string& where, std::string& out) {
  if (!v.is_string()) Fail(where, "a text", v);
  out = v.get<std::string>();
}

// These declarations must come before the templates that call them. Argument-dependent lookup
// searches pondle but not the unnamed namespace inside it, so a record reader declared only
// further down would not be found for a vector's elements.
template <class T> void ReadValue(const json& v, const std::string& where, std::vector<T>& out);
void ReadValue(const json& v, const std::string& where, Combo& out);
void ReadValue(const json& v, const std::string& where, ConfigModel& out);
void ReadValue(const json& v, const std::string& where, Bonus& out);
void ReadValue(const json& v, const std::string& where, Achivement& out);
void ReadValue(const json& v, const std::string& where, LevelModel& out);
void ReadValue(const json& v, const std::string& where, MonsterConfigModel& out);
void ReadValue(const json& v, const std::string& where, Point& out);
void ReadValue(const json& v, const std::string& where, WalkingPaths& out);
void ReadValue(const json& v, const std::string& where, ObstaclePath& out);
void ReadValue(const json& v, const std::string& where, ObstacleModel& out);

template <class T> void ReadValue(const json& v, const std::string& where, std::vector<T>& out) {
  // A single value is not taken as a list of one: "gift": 5 is an error, "gift": [5] is not.
  if (!v.is_array()) Fail(where, "an array", v);
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Each element starts from its type's defaults, so members missing from one record never pick
    // up values from the one before. A null element is not skipped as a null member is; it reaches
    // the element's reader and is refused there.
    T element{};
    ReadValue(v[i], where + "[" + std::to_string(i) + "]", element);
    out.push_back(std::move(element));
  }
}

// Reached only for a member that is present and not null, so the optional stays empty for an
// absent one, while "monster": [] gives a list that is present and empty. The value is stored
// after it has been read whole.
template <class T> void ReadValue(const json& v, const std::string& where, std::optional<T>& out) {
  T value{};
  ReadValue(v, where, value);
  out = std::move(value);
}

// Reads member `name` of object `o` into `field`; an absent member leaves the field as it is.
template <class T> void Member(const json& o, const std::string& where, const char* name, T& field) {
  auto it = o.find(name);
  // Returning here is what lets the defaults of the record structs stand, so no member is
  // required. Members that no reader asks for are ignored.
  if (it == o.end() || it->is_null()) return;
  ReadValue(*it, At(where, name), field);
}

// Called first in each record reader, so the member lookups that follow always work on an object.
void RequireObject(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "an object", v);
}

void ReadValue(const json& v, const std::string& where, Combo& out) {
  RequireObject(v, where);
  Member(v, where, "id", out.id);
  Member(v, where, "min", out.min);
  Member(v, where, "max", out.max);
  Member(v, where, "reward", out.reward);
  Member(v, where, "label", out.label);
}

void ReadValue(const json& v, const std::string& where, ConfigModel& out) {
  RequireObject(v, where);
  Member(v, where, "android_version", out.android_version);
  Member(v, where, "ios_version", out.ios_version);
  Member(v, where, "column", out.column);
  Member(v, where, "row", out.row);
  Member(v, where, "balance_step", out.balance_step);
  Member(v, where, "initial_step", out.initial_step);
  Member(v, where, "bonus_speed", out.bonus_speed);
  Member(v, where, "thorn_appear", out.thorn_appear);
  Member(v, where, "combo", out.combo);
  Member(v, where, "gift", out.gift);
}

void ReadValue(const json& v, const std::string& where, Bonus& out) {
  RequireObject(v, where);
  Member(v, where, "monster", out.monster);
  Member(v, where, "time", out.time);
}

void ReadValue(const json& v, const std::string& where, Achivement& out) {
  RequireObject(v, where);
  Member(v, where, "first", out.first);
  Member(v, where, "first_count", out.first_count);
  Member(v, where, "second", out.second);
  Member(v, where, "second_count", out.second_count);
  Member(v, where, "third", out.third);
  Member(v, where, "third_count", out.third_count);
}

void ReadValue(const json& v, const std::string& where, LevelModel& out) {
  RequireObject(v, where);
  Member(v, where, "level", out.level);
  Member(v, where, "target_rate", out.target_rate);
  Member(v, where, "clear_stage_step", out.clear_stage_step);
  Member(v, where, "next_bonus", out.next_bonus);
  Member(v, where, "bonus", out.bonus);
  Member(v, where, "monster_type", out.monster_type);
  Member(v, where, "disturb", out.disturb);
  Member(v, where, "map", out.map);
  Member(v, where, "achivement", out.achivement);
  Member(v, where, "thorn_count", out.thorn_count);
}

void ReadValue(const json& v, const std::string& where, MonsterConfigModel& out) {
  RequireObject(v, where);
  // A document record always carries a kind name, empty when the member is absent.
  out.id = std::string();
  Member(v, where, "id", out.id);
  Member(v, where, "speed", out.speed);
  Member(v, where, "score", out.score);
  Member(v, where, "step_reward", out.step_reward);
  Member(v, where, "appear_time", out.appear_time);
  Member(v, where, "break_time", out.break_time);
}

void ReadValue(const json& v, const std::string& where, Point& out) {
  RequireObject(v, where);
  Member(v, where, "x", out.x);
  Member(v, where, "y", out.y);
}

void ReadValue(const json& v, const std::string& where, WalkingPaths& out) {
  RequireObject(v, where);
  Member(v, where, "path", out.path);
}

void ReadValue(const json& v, const std::string& where, ObstaclePath& out) {
  RequireObject(v, where);
  Member(v, where, "type", out.type);
  Member(v, where, "isWalkingPath", out.isWalkingPath);
  Member(v, where, "x", out.x);
  Member(v, where, "y", out.y);
}

void ReadValue(const json& v, const std::string& where, ObstacleModel& out) {
  RequireObject(v, where);
  Member(v, where, "id", out.id);
  Member(v, where, "paths", out.paths);
}

json Parse(const std::string& text) {
  // Without exceptions the parser gives a discarded value for text that is no JSON.
  json doc = text::ParseJson(text);
  if (doc.is_discarded()) throw ReadError{"the text is not valid JSON"};
  return doc;
}

// ---- writing, members in field order

// The shortest decimal form that reads back as the same float, so 0.1f is written 0.1.
ordered FloatValue(float f) {
  // JSON has no infinity or NaN. Null is written instead, and reading treats it as an absent
  // member, so the field's default comes back.
  if (!std::isfinite(f)) return nullptr;
  char buf[32];
  // Nine significant digits are enough for any single-precision value, so the loop ends with a
  // text that reads back exactly. 0.1f stops at six digits with "0.1"; 16777216.0f fails at six
  // and seven digits and stops at eight.
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, double(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  // Returned as the double nearest to the short text. Widening the float itself would make 0.1f
  // appear as 0.10000000149011612.
  return std::strtod(buf, nullptr);
}

ordered Write(int v) { return v; }
ordered Write(float v) { return FloatValue(v); }
ordered Write(const std::string& v) { return v; }
// Declared ahead of the vector template for the same lookup reason as the readers above.
ordered Write(const Combo& r);
ordered Write(const ConfigModel& r);
ordered Write(const Bonus& r);
ordered Write(const Achivement& r);
ordered Write(const LevelModel& r);
ordered Write(const MonsterConfigModel& r);
ordered Write(const Point& r);
ordered Write(const WalkingPaths& r);
ordered Write(const ObstaclePath& r);
ordered Write(const ObstacleModel& r);

template <class T> ordered Write(const std::vector<T>& v) {
  // Made an array explicitly, so an empty list is written as [] and not as null.
  ordered a = ordered::array();
  for (const T& e : v) a.push_back(Write(e));
  return a;
}

ordered Write(const Combo& r) {
  // A braced list whose elements are all pairs starting with a text becomes an object, not an
  // array of arrays.
  return {{"id", r.id}, {"min", r.min}, {"max", r.max}, {"reward", r.reward}, {"label", r.label}};
}

ordered Write(const ConfigModel& r) {
  // The ordered type keeps members in the order they are assigned, so moving these lines changes
  // the text that is written.
  ordered o = ordered::object();
  o["android_version"] = r.android_version;
  o["ios_version"] = r.ios_version;
  o["column"] = r.column;
  o["row"] = r.row;
  o["balance_step"] = r.balance_step;
  o["initial_step"] = r.initial_step;
  // Float fields go through Write for their short decimal form; assigning the float directly would
  // store its widened value.
  o["bonus_speed"] = Write(r.bonus_speed);
  o["thorn_appear"] = Write(r.thorn_appear);
  o["combo"] = Write(r.combo);
  o["gift"] = Write(r.gift);
  return o;
}

ordered Write(const Bonus& r) {
  ordered o = ordered::object();
  // An absent list stays absent: it is what marks a level without a bonus stage.
  if (r.monster) o["monster"] = Write(*r.monster);
  o["time"] = r.time;
  return o;
}

ordered Write(const Achivement& r) {
  ordered o = ordered::object();
  o["first"] = r.first;
  o["first_count"] = r.first_count;
  o["second"] = r.second;
  o["second_count"] = r.second_count;
  o["third"] = r.third;
  o["third_count"] = r.third_count;
  return o;
}

ordered Write(const LevelModel& r) {
  ordered o = ordered::object();
  o["level"] = r.level;
  o["target_rate"] = r.target_rate;
  o["clear_stage_step"] = r.clear_stage_step;
  o["next_bonus"] = r.next_bonus;
  o["bonus"] = Write(r.bonus);
  o["monster_type"] = Write(r.monster_type);
  o["disturb"] = Write(r.disturb);
  o["map"] = r.map;
  o["achivement"] = Write(r.achivement);
  o["thorn_count"] = r.thorn_count;
  return o;
}

ordered Write(const MonsterConfigModel& r) {
  ordered o = ordered::object();
  // A record without a kind name is written without the member, but reads back with an empty name,
  // because the reader sets one first.
  if (r.id) o["id"] = *r.id;
  o["speed"] = Write(r.speed);
  o["score"] = r.score;
  o["step_reward"] = r.step_reward;
  o["appear_time"] = Write(r.appear_time);
  o["break_time"] = Write(r.break_time);
  return o;
}

ordered Write(const Point& r) {
  ordered o = ordered::object();
  o["x"] = r.x;
  o["y"] = r.y;
  return o;
}

ordered Write(const WalkingPaths& r) {
  ordered o = ordered::object();
  o["path"] = Write(r.path);
  return o;
}

ordered Write(const ObstaclePath& r) {
  ordered o = ordered::object();
  o["type"] = r.type;
  o["isWalkingPath"] = r.isWalkingPath;
  o["x"] = r.x;
  o["y"] = r.y;
  return o;
}

ordered Write(const ObstacleModel& r) {
  ordered o = ordered::object();
  o["id"] = r.id;
  o["paths"] = Write(r.paths);
  return o;
}

std::string Dump(const ordered& value, bool prettyPrint) {
  // Replacing bad UTF-8 keeps dump from throwing on texts built in code.
  return value.dump(prettyPrint ? 4 : -1, ' ', false, ordered::error_handler_t::replace);
}

} // namespace

// Reads the wrapped form {"data":[...]}. A missing or null "data" is an error, while an empty
// array succeeds with no records. `error` is written only on failure, and one bad record fails the
// whole list.
template <class T> std::optional<std::vector<T>> JsonHelper::TryFromJson(const std::string& text, std::string& error) {
  try {
    json doc = Parse(text);
    if (!doc.is_object()) Fail("", "an object", doc);
    auto it = doc.find("data");
    if (it == doc.end() || it->is_null()) throw ReadError{"the document has no \"data\" member"};
    std::vector<T> records;
    ReadValue(*it, "data", records);
    return records;
  } catch (const ReadError& e) {
    error = e.what;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return std::nullopt;
}

// Reads a record that is itself the top-level object, with no "data" wrapper. The empty path makes
// errors name members directly, as in "bonus_speed: expected a number, found string".
template <class T> std::optional<T> JsonHelper::TryObjectFromJson(const std::string& text, std::string& error) {
  try {
    json doc = Parse(text);
    T record{};
    ReadValue(doc, "", record);
    return record;
  } catch (const ReadError& e) {
    error = e.what;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return std::nullopt;
}

// A failure and an empty array both give an empty list here, told apart only by the logged line;
// TryFromJson reports the difference to its caller.
template <class T> std::vector<T> JsonHelper::FromJson(const std::string& text, platform::Log& log) {
  std::string error;
  auto records = TryFromJson<T>(text, error);
  if (records) return std::move(*records);
  log.Error("JSON document not read: " + error);
  return {};
}

// Writes the wrapper that TryFromJson expects. If building the text throws, the result is still a
// valid document, one with no records.
template <class T> std::string JsonHelper::ToJson(const std::vector<T>& array, bool prettyPrint) {
  try {
    ordered wrapper = ordered::object();
    wrapper["data"] = Write(array);
    return Dump(wrapper, prettyPrint);
  } catch (const std::exception&) {
    return "{\"data\":[]}";
  }
}

// The counterpart of TryObjectFromJson: no wrapper, and an empty object if writing throws, which
// reads back as a record of defaults.
template <class T> std::string JsonHelper::ObjectToJson(const T& record, bool prettyPrint) {
  try {
    return Dump(Write(record), prettyPrint);
  } catch (const std::exception&) {
    return "{}";
  }
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here. A new top-level record type needs its ReadValue and Write declared and
// defined above, and a line in the list below. Types used only inside other records, such as Combo
// or Bonus, need no line.
#define PONDLE_JSON_RECORD(T)                                                                                          \
  template std::vector<T> JsonHelper::FromJson<T>(const std::string&, platform::Log&);                                 \
  template std::string JsonHelper::ToJson<T>(const std::vector<T>&, bool);                                             \
  template std::optional<std::vector<T>> JsonHelper::TryFromJson<T>(const std::string&, std::string&);                 \
  template std::optional<T> JsonHelper::TryObjectFromJson<T>(const std::string&, std::string&);                        \
  template std::string JsonHelper::ObjectToJson<T>(const T&, bool);

PONDLE_JSON_RECORD(ConfigModel)
PONDLE_JSON_RECORD(LevelModel)
PONDLE_JSON_RECORD(MonsterConfigModel)
PONDLE_JSON_RECORD(WalkingPaths)
PONDLE_JSON_RECORD(ObstacleModel)

#undef PONDLE_JSON_RECORD

} // namespace pondle
