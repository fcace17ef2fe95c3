/*
 * Maps database engines to their display names and server process names to engines.
 */
#include "Core/Developer/LocalDatabase.h"

namespace ombrelith::core {

std::string_view title(DatabaseEngine engine) {
  switch (engine) {
    case DatabaseEngine::postgres:
      return "PostgreSQL";
    case DatabaseEngine::mysql:
      return "MySQL";
    case DatabaseEngine::mariadb:
      return "MariaDB";
    case DatabaseEngine::redis:
      return "Redis";
    case DatabaseEngine::mongodb:
      return "MongoDB";
  }
  // Reached only by a value outside the listed engines; it gives an empty title.
  return {};
}

// The match is exact and case-sensitive: "mysqld" is found, but a longer name such as
// "mysqld_safe" is not.
std::optional<DatabaseEngine> databaseEngine(std::string_view processName) {
  if (processName == "postgres" || processName == "postmaster") return DatabaseEngine::postgres;
  if (processName == "mysqld") return DatabaseEngine::mysql;
  if (processName == "mariadbd") return DatabaseEngine::mariadb;
  if (processName == "redis-server") return DatabaseEngine::redis;
  if (processName == "mongod") return DatabaseEngine::mongodb;
  return std::nullopt;
}

}  // namespace ombrelith::core
