/*
 * Supplies JSON texts as constants that several tests can share without reading files. Being
 * inline, they can be included in more than one source file and still be one object each, which
 * matters where a test tells documents apart by pointer.
 */
#pragma once
// The five documents of a small but complete configuration, shaped like the served ones.

namespace pondle::testing {

// Tests rely on these exact values and on the four bands being in this order. It is also compared
// with its own rewritten form, so a member the record does not write would make that comparison
// fail.
inline const char* const kConfigDoc = R"({"android_version": "1.2.0", "ios_version": "1.2.0", "column": 6, "row": 7,
 "balance_step": 10, "initial_step": 50, "bonus_speed": 1.5, "thorn_appear": 8.0,
 "combo": [{"id": 1, "min": 2, "max": 2, "reward": 2, "label": "Double"},
           {"id": 2, "min": 3, "max": 3, "reward": 3, "label": "Triple"},
           {"id": 3, "min": 4, "max": 4, "reward": 4, "label": "Super"},
           {"id": 4, "min": 5, "max": 99, "reward": 5, "label": "Amazing"}],
 "gift": [10, 15, 20, 30]})";

// The two levels differ on purpose in one point: the first has no monster list in its bonus, the
// second has one, so both answers to whether there is a bonus stage are covered.
inline const char* const kLevelDoc = R"({"data": [
 {"level": 1, "target_rate": 30, "clear_stage_step": 15, "next_bonus": false,
  "bonus": {"time": 30},
  "monster_type": ["M01", "M02", "M03"], "disturb": [], "map": 0,
  "achivement": {"first": "M01", "first_count": 5, "second": "", "second_count": 0,
                 "third": "", "third_count": 0},
  "thorn_count": 0},
 {"level": 2, "target_rate": 40, "clear_stage_step": 15, "next_bonus": true,
  "bonus": {"monster": ["M01", "M02"], "time": 30},
  "monster_type": ["M01", "M02", "M03", "M04"], "disturb": ["A01"], "map": 1,
  "achivement": {"first": "M02", "first_count": 6, "second": "Combo", "second_count": 2,
                 "third": "", "third_count": 0},
  "thorn_count": 2}]})";

// Float members such as speed are written here as whole numbers, which also exercises reading them
// without a fraction.
inline const char* const kMonsterDoc = R"({"data": [
 {"id": "M01", "speed": 8, "score": 5, "step_reward": 1, "appear_time": 0, "break_time": 3},
 {"id": "M02", "speed": 6, "score": 8, "step_reward": 2, "appear_time": 0, "break_time": 4},
 {"id": "M03", "speed": 10, "score": 5, "step_reward": 0, "appear_time": 12, "break_time": 2},
 {"id": "M04", "speed": 7, "score": 10, "step_reward": 3, "appear_time": 0, "break_time": 3},
 {"id": "A01", "speed": 9, "score": 0, "step_reward": 0, "appear_time": 15, "break_time": 1},
 {"id": "R01", "speed": 8, "score": 10, "step_reward": 20, "appear_time": 0, "break_time": 3},
 {"id": "R02", "speed": 8, "score": 10, "step_reward": 35, "appear_time": 0, "break_time": 3},
 {"id": "R03", "speed": 8, "score": 10, "step_reward": 50, "appear_time": 0, "break_time": 3}]})";

inline const char* const kPathDoc = R"({"data": [
 {"path": [{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 2, "y": 0}, {"x": 3, "y": 0}, {"x": 4, "y": 0}]},
 {"path": [{"x": 2, "y": 0}, {"x": 2, "y": 1}, {"x": 2, "y": 2}, {"x": 2, "y": 3}]}]})";

// One entry has the walking path flag set and the other does not, so a flag that is ignored on
// reading shows up.
inline const char* const kObstacleDoc = R"({"data": [
 {"id": 1, "paths": [{"type": "Ob02", "isWalkingPath": true, "x": 4, "y": 2},
                     {"type": "Ob03", "isWalkingPath": false, "x": 3, "y": 4}]}]})";

} // namespace pondle::testing
