#pragma once
#include "RunVerifier.h"

namespace pondle::server {

// The run verifier of the server: reads a replay and plays it with the game's own code on the in-memory
// platform. It plays this build's version of the game only.
class ReplayVerifier : public RunVerifier {
public:
  std::string GameVersion() const override;
  std::string DocumentsHash(const std::map<std::string, std::string>& documents) const override;
  std::variant<ReadRun, std::string> Read(const std::string& text) const override;
  std::variant<PlayedRun, std::string> Play(const ReadRun& run) const override;
  bool Extends(const ReadRun& earlier, const ReadRun& later) const override;
};

} // namespace pondle::server
