#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

nlohmann::json TakeSnapshot(engine::Engine& engine, const SnapshotExtras& extras) {
  nlohmann::json out = nlohmann::json::object();
  out["scene"] = engine.SceneName();
  out["frame"] = engine.FrameCount();
  out["language"] = {{"tag", engine.Texts().Tag()}, {"name", engine.Texts().Name()}};
  out["reduceMotion"] = engine.ReduceMotion();
  out["sounds"] = extras.sounds;
  out["vibrations"] = extras.vibrations;
  nlohmann::json log = nlohmann::json::array();
  for (auto& line : extras.log) log.push_back({{"level", line.error ? "error" : "info"}, {"text", line.text}});
  out["log"] = std::move(log);
  if (!extras.services.is_null()) out["services"] = extras.services;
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
