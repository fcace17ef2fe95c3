#pragma once

// Where the app gets the database servers running now and their disk use:
// the live process-table source, or the simulated demo servers.

#include <optional>
#include <vector>

#include "Core/Developer/LocalDatabase.h"

namespace ombrelith::core {

class LocalDatabaseSource {
 public:
  virtual ~LocalDatabaseSource() = default;
  // The servers running now. Blocking; never fails.
  virtual std::vector<LocalDatabase> databases() = 0;
  // A server's disk use; nothing when it has no data folder or the folder
  // cannot be read. Blocking; never fails.
  virtual std::optional<DatabaseDiskUse> diskUse(const LocalDatabase& database) = 0;
};

}  // namespace ombrelith::core
