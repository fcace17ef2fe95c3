#pragma once

// Where sleep and wake events are kept: the history database, or the
// simulated history of the demonstration mode.

#include <cstdint>
#include <expected>
#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"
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

  // The events at or after `from` and before `to`, earliest first. Unlike
  // powerEvents(days) it does not depend on the store's present, so a past
  // moment reads the same today and later. This form reads every kept event
  // and keeps the range; a store that can read a range directly overrides it.
  virtual std::expected<std::vector<PowerEvent>, StoreError> powerEvents(Date from, Date to);
};

}  // namespace ombrelith::core
