#pragma once

// Where finished build and test runs are kept: the history database.

#include <expected>
#include <vector>

#include "Core/Developer/BuildRun.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class BuildHistoryStore {
 public:
  virtual ~BuildHistoryStore() = default;

  // Stores one run. A stored run with the same BuildRun::storeKey (kind,
  // start and project) is replaced; a run of the other kind is kept.
  virtual std::expected<void, StoreError> saveRun(const BuildRun& run) = 0;

  // The stored build runs that start at or after `from` and before `to`,
  // earliest first.
  virtual std::expected<std::vector<BuildRun>, StoreError> builds(Date from, Date to) = 0;

  // The same for test runs.
  virtual std::expected<std::vector<BuildRun>, StoreError> tests(Date from, Date to) = 0;
};

}  // namespace ombrelith::core
