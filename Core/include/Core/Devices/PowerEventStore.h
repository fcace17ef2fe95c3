#pragma once

// Where sleep and wake events are kept: the history database, or the
// simulated history of the demonstration mode.

#include <cstdint>
#include <expected>
#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class PowerEventStore {
 public:
  virtual ~PowerEventStore() = default;

  // Stores one event; an event of the same kind at the same instant replaces
  // the stored one.
  virtual std::expected<void, StoreError> savePowerEvent(const PowerEvent& event) = 0;

  // The events at or after now minus `days` days of 86,400 seconds (fewer
  // than 1 counts as 1), earliest first. A stored kind that is neither sleep
  // nor wake is skipped.
  virtual std::expected<std::vector<PowerEvent>, StoreError> powerEvents(std::int64_t days) = 0;
};

}  // namespace ombrelith::core
