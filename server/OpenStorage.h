#pragma once
#include "Settings.h"
#include "Storage.h"
#include <memory>
#include <string>

namespace pondle::server {

// The engine a --db URL names: "sqlite:PATH" or "postgresql://…" (also "postgres://…"). Throws
// StorageError when the URL names neither or the database cannot be opened and migrated. With a
// `ranksUrl` (redis://HOST:PORT) the boards rank from a Redis index whose keys start with `ranksPrefix`.
std::unique_ptr<Storage> OpenStorage(const std::string& url, const Settings& settings, const std::string& ranksUrl = "",
                                     const std::string& ranksPrefix = "pondle");

} // namespace pondle::server
