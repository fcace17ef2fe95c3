#pragma once

// The pieces of the sampling pipeline that depend on the mode: where the
// history is kept, how long, how alerts are held while presenting, and the
// live snapshot source.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "Alerts/HoldingDeliverer.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/StoreError.h"
#include "History/SQLiteHistoryStore.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::app {

struct PipelineParts {
  PipelineParts() = delete;

  static constexpr std::int64_t defaultRetentionDays = 365;

  // "historyRetentionDays": 365 when absent, not a whole number, or below 1.
  static std::int64_t retentionDays(const core::Preferences& defaults);

  using FileLocation = std::function<std::expected<std::filesystem::path, core::StoreError>()>;

  // Live: the app's history file (its damage handled by the store); when it
  // cannot be opened, the run records into memory, the store tells of it and
  // tries the file again each minute; when it cannot even be located, the
  // error is logged and the run records into memory on the wall clock. Demonstration: a store in memory whose
  // clock is the simulated timeline, so retention measures the simulated
  // snapshots' age on their own time and keeps them. Null only when not even
  // the in-memory store can be made.
  static std::shared_ptr<history::SQLiteHistoryStore> openHistory(bool simulated, std::int64_t retentionDays,
                                                                  history::HistoryClock timeline,
                                                                  const FileLocation& file = defaultFile());
  static FileLocation defaultFile();

  // The live deliverer: holds alerts while presenting, when the preference
  // "holdsAlertsWhilePresenting" allows (read at each alert), checking every
  // 15 s and giving up after two hours with one summary.
  static std::shared_ptr<alerts::HoldingDeliverer> holdingDeliverer(std::shared_ptr<core::AlertDeliverer> inner,
                                                                    std::shared_ptr<core::PresentingSource> presenting,
                                                                    const core::Preferences& defaults,
                                                                    alerts::HoldingDeliverer::Summary summary);
};

}  // namespace ombrelith::app
