/*
 * Picks the engine by the URL's prefix and, when a ranks URL is given, wraps that engine in
 * RankedStorage.
 */
#include "OpenStorage.h"
#include "PostgresStorage.h"
#include "RankedStorage.h"
#include "SqliteStorage.h"

namespace pondle::server {

std::unique_ptr<Storage> OpenStorage(const std::string& url, const Settings& settings, const std::string& ranksUrl,
                                     const std::string& ranksPrefix) {
  // The inner call leaves ranksUrl empty, so the recursion ends after one level.
  if (!ranksUrl.empty())
    return std::make_unique<RankedStorage>(OpenStorage(url, settings), ranksUrl, ranksPrefix, settings);
  // A bare "sqlite:" without a path falls through to the throw.
  if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) return std::make_unique<SqliteStorage>(url.substr(7), settings);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return std::make_unique<PostgresStorage>(url, settings);
  throw StorageError("--db takes sqlite:PATH or postgresql://...");
}

} // namespace pondle::server
