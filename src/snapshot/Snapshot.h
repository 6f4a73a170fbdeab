#pragma once
#include "engine/Engine.h"
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pondle::snapshot {

// What the snapshot needs from the front-end besides the scene itself.
struct SnapshotExtras {
  struct LogLine {
    bool error;
    std::string text;
  };
  std::vector<LogLine> log;          // lines since the last snapshot
  std::vector<std::string> sounds;   // effect names played since the last snapshot, in order
  std::vector<int> vibrations;       // buzzes asked of the device since the last snapshot, milliseconds
  nlohmann::json services = nullptr; // the game-services store's own view, or null
};

// The state snapshot of the pondle-sim protocol, written from the objects' own fields.
// Keys are stable; a key appears once its scene or object exists.
nlohmann::json TakeSnapshot(engine::Engine& engine, const SnapshotExtras& extras);

// One writer per area, each in its own file (Snapshot<Area>.cpp); each adds its keys when its objects exist.
void WriteData(nlohmann::json& out, engine::Engine& engine);  // "data"
void WriteMusic(nlohmann::json& out, engine::Engine& engine); // "music"
void WriteUi(nlohmann::json& out, engine::Engine& engine);    // "ui"
void WriteBoard(nlohmann::json& out, engine::Engine& engine); // "board", "line"
void WriteActors(nlohmann::json& out,
                 engine::Engine& engine);                    // "mobs", "disturb", "bonusMonster", "thorns", "obstacles"
void WriteGame(nlohmann::json& out, engine::Engine& engine); // "game"
// "guide": {"step": "off" | "demo" | "yourTurn" | "done", "tip": the tip on show ("segment", ...) or null,
// "seen": the tips shown on this device, "demo": {"dots": [[gridX, gridY], ...], "drawn", "hand": [x, y]} or null}
void WriteGuide(nlohmann::json& out, engine::Engine& engine);
void WriteMenu(nlohmann::json& out, engine::Engine& engine); // "menu"

} // namespace pondle::snapshot
