/*
 * Fills one JSON object in two passes. Values read straight from the engine and from the
 * front-end's extras go in first, then each area writer gets the same object and adds its own
 * keys. Several writers return without a key when their object is not in the scene, so a reader
 * must test for a key before using it.
 */
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Put;

nlohmann::json TakeSnapshot(engine::Engine& engine, const SnapshotExtras& extras) {
  nlohmann::json out = nlohmann::json::object();
  Put(out, "scene", engine.SceneName());
  Put(out, "frame", engine.FrameCount());
  nlohmann::json language = nlohmann::json::object();
  Put(language, "tag", engine.Texts().Tag());
  Put(language, "name", engine.Texts().Name());
  Put(out, "language", std::move(language));
  Put(out, "reduceMotion", engine.ReduceMotion());
  Put(out, "sounds", extras.sounds);
  Put(out, "vibrations", extras.vibrations);
  nlohmann::json log = nlohmann::json::array();
  for (auto& line : extras.log) {
    nlohmann::json entry = nlohmann::json::object();
    Put(entry, "level", line.error ? "error" : "info");
    Put(entry, "text", line.text);
    log.push_back(std::move(entry));
  }
  Put(out, "log", std::move(log));
  // A null view adds no "services" key at all, rather than a key that holds null.
  if (!extras.services.is_null()) Put(out, "services", extras.services);
  WriteMusic(out, engine);
  WriteData(out, engine);
  WriteUi(out, engine);
  WriteBoard(out, engine);
  WriteActors(out, engine);
  WriteGame(out, engine);
  WriteGuide(out, engine);
  WriteMenu(out, engine);
  return out;
}

} // namespace pondle::snapshot
