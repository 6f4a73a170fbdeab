/*
 * Hashes the text exactly as given, then parses it and adds the game key only when the parse
 * yields a replay.
 */
#include "app/RunUploadHeaders.h"
#include "replay/ReplayFormat.h"
#include "replay/Sha256.h"

namespace pondle {

online::HttpTransport::Headers RunUploadHeaders(const std::string& replayText) {
  online::HttpTransport::Headers headers{{"Pondle-Replay-Digest", replay::Sha256Hex(replayText)}};
  replay::ReadResult read = replay::ReadReplay(replayText);
  if (read.replay) headers.emplace_back("Pondle-Game-Key", replay::GameKey(*read.replay));
  return headers;
}

} // namespace pondle
