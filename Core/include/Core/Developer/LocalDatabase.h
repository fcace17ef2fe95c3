#pragma once

// Database servers running on this computer (PostgreSQL, MySQL, MariaDB,
// Redis, MongoDB), the folder holding each one's data, and its disk use.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

enum class DatabaseEngine { postgres, mysql, mariadb, redis, mongodb };

// "PostgreSQL", "MySQL"...: product names, not translated.
std::string_view title(DatabaseEngine engine);
// The engine of a server process by its exact name ("postgres",
// "postmaster", "mysqld", "mariadbd", "redis-server", "mongod"). A MariaDB
// server running as "mysqld" reads as MySQL.
std::optional<DatabaseEngine> databaseEngine(std::string_view processName);

// One running database server: a main process and those it spawned.
// Identified by the main process's id.
struct LocalDatabase {
  // How the data folder was found.
  enum class DataSource {
    arguments,         // named on the command line, directly or through a configuration file
    workingDirectory,  // the server's working folder
    usualPlace,        // the only existing usual installation folder
  };

  std::int32_t pid = 0;
  DatabaseEngine engine = DatabaseEngine::postgres;
  std::vector<std::int32_t> pids;  // every process of the server, the main one included, ascending
  std::uint64_t memoryBytes = 0;   // all its processes together
  std::optional<Date> startedAt;
  std::vector<std::uint16_t> ports;  // the main process's listening ports, ascending
  std::optional<std::string> dataDirectory;
  std::optional<DataSource> dataSource;     // with dataDirectory only
  std::optional<std::int64_t> connections;  // open client connections; none when not readable
  bool isReadable = false;                  // whether its processes could be inspected
  std::string processName;

  std::int32_t id() const { return pid; }

  friend bool operator==(const LocalDatabase&, const LocalDatabase&) = default;
};
OMBRELITH_RECORD(LocalDatabase, pid, engine, pids, memoryBytes, startedAt, ports, dataDirectory, dataSource,
                 connections, isReadable, processName);

// The disk use of one server's data.
struct DatabaseDiskUse {
  std::uint64_t bytes = 0;        // space its data files take on disk
  std::optional<Date> lastWrite;  // latest change to a file that is not housekeeping

  friend bool operator==(const DatabaseDiskUse&, const DatabaseDiskUse&) = default;
};
OMBRELITH_RECORD(DatabaseDiskUse, bytes, lastWrite);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::DatabaseEngine> {
  using E = ombrelith::core::DatabaseEngine;
  static constexpr std::array<std::pair<E, std::string_view>, 5> values{{{E::postgres, "postgres"},
                                                                         {E::mysql, "mysql"},
                                                                         {E::mariadb, "mariadb"},
                                                                         {E::redis, "redis"},
                                                                         {E::mongodb, "mongodb"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::LocalDatabase::DataSource> {
  using D = ombrelith::core::LocalDatabase::DataSource;
  static constexpr std::array<std::pair<D, std::string_view>, 3> values{
      {{D::arguments, "arguments"}, {D::workingDirectory, "workingDirectory"}, {D::usualPlace, "usualPlace"}}};
};
