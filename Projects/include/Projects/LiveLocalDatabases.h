#pragma once

// The local database servers running now (PostgreSQL, MySQL, MariaDB, Redis,
// MongoDB), each with its processes, memory, ports, client connections and
// data folder, and the disk use of that folder.

#include <string>
#include <vector>

#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Developer/LocalDatabaseSource.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {

class LiveLocalDatabases final : public core::LocalDatabaseSource {
 public:
  // Where package managers install servers whose data sits in a usual place.
  static std::vector<std::string> installPrefixes() { return {"/home/linuxbrew/.linuxbrew", "/usr/local"}; }

  LiveLocalDatabases();
  LiveLocalDatabases(ProcessInspector inspector, std::string home, std::vector<std::string> prefixes,
                     core::LocalDatabaseRules::PathTest exists)
      : inspector_(std::move(inspector)),
        home_(std::move(home)),
        prefixes_(std::move(prefixes)),
        exists_(std::move(exists)) {}

  std::vector<core::LocalDatabase> databases() override;
  std::optional<core::DatabaseDiskUse> diskUse(const core::LocalDatabase& database) override;

 private:
  ProcessInspector inspector_;
  std::string home_;
  std::vector<std::string> prefixes_;
  core::LocalDatabaseRules::PathTest exists_;
};

}  // namespace ombrelith::projects
