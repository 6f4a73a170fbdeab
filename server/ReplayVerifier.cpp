#include "ReplayVerifier.h"
#include "Crypto.h"
#include <nlohmann/json.hpp>

namespace pondle::server {

std::string ReplayVerifier::DocumentsHash(const std::map<std::string, std::string>& documents) const {
  nlohmann::json bundle = nlohmann::json::object();
  for (const auto& [key, text] : documents) bundle[key] = nlohmann::json::parse(text);
  return crypto::Sha256Hex(bundle.dump());
}

std::variant<ReadRun, std::string> ReplayVerifier::Read(const std::string&) const {
  return std::string("this server cannot play replays yet");
}

std::variant<RunResult, std::string> ReplayVerifier::Play(const ReadRun&) const {
  return std::string("this server cannot play replays yet");
}

} // namespace pondle::server
