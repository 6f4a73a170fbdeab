#pragma once
#include "RunVerifier.h"
#include <mutex>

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

private:
  // The starting budgets of each document set read lately, by its hash: nearly every replay embeds the
  // documents served now, and loading them again for each read was a good part of reading a replay.
  std::vector<std::int64_t> BudgetsOf(const std::string& documentsHash,
                                      const std::map<std::string, std::string>& documents) const;
  mutable std::mutex budgetsMutex_;
  mutable std::map<std::string, std::vector<std::int64_t>> budgets_;
};

} // namespace pondle::server
