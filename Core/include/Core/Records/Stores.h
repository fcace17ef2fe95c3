#pragma once

// The recorded history as the snapshot loop and the history page reach it,
// the outlet for fired alerts, the notification permission and the
// terminator of apps, processes and containers. Each has a live
// implementation and a simulated one, chosen once at start-up.
//
// Every call blocks until the implementation answers; callers make it on
// the implementation's executor, never on the interface thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/Alert.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/StoreError.h"
#include "Core/Records/Termination.h"

namespace ombrelith::core {

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;

  // Folds the snapshot into the current minute. The caller logs a failure
  // and goes on with the next snapshot.
  virtual std::expected<void, StoreError> record(const Snapshot& snapshot) = 0;

  // Average and maximum per time bucket of the metric for an app id (absent:
  // the whole machine).
  virtual std::expected<std::vector<SeriesPoint>, StoreError> series(Metric metric,
                                                                     const std::optional<std::string>& app,
                                                                     HistoryRange range) = 0;

  // At most `limit` apps, largest first.
  virtual std::expected<std::vector<AppTotal>, StoreError> topApps(Metric metric, HistoryRange range,
                                                                   std::int64_t limit) = 0;

  // The same totals for the period just before the range, for comparison.
  virtual std::expected<std::vector<AppTotal>, StoreError> topAppsBefore(Metric metric, HistoryRange range,
                                                                         std::int64_t limit) = 0;

  // The whole machine's total of the metric over the range; 0 when nothing
  // was recorded.
  virtual std::expected<double, StoreError> total(Metric metric, HistoryRange range) = 0;

  // Writes the pending minute now.
  virtual std::expected<void, StoreError> flush() = 0;

  // Bytes the history occupies on disk, with the database's write-ahead-log
  // and shared-memory companions; 0 when it lives in memory only.
  virtual std::uint64_t fileSize() = 0;

  virtual std::expected<void, StoreError> eraseAll() = 0;

  // How many days of history to keep (below 1 counts as 1); lets the pruning
  // run again.
  virtual void setRetentionDays(std::int64_t days) = 0;
};

// Why an alert could not be shown: the notification service refused it or
// could not be reached.
struct DeliveryError {
  std::string message;  // the service's own words, or what failed

  std::string describe() const { return message; }

  friend bool operator==(const DeliveryError&, const DeliveryError&) = default;
};

class AlertDeliverer {
 public:
  virtual ~AlertDeliverer() = default;
  // Hands a fired alert on towards the user; returns once it was accepted.
  virtual std::expected<void, DeliveryError> deliver(const Alert& alert) = 0;
};

// Whether the app may show notifications.
enum class NotificationPermission {
  allowed,
  denied,
  notDetermined,  // the user has not been asked yet
};

// True for every case but allowed: an unanswered request is off too.
constexpr bool isOff(NotificationPermission permission) { return permission != NotificationPermission::allowed; }

class NotificationPermissionSource {
 public:
  virtual ~NotificationPermissionSource() = default;
  virtual NotificationPermission permission() = 0;
};

// Ends what the user confirmed: apps and processes by signal, containers
// through the container engine. A target it will not end answers refused,
// never an empty result, so the caller can tell the user nothing was done.
class ProcessTerminator {
 public:
  virtual ~ProcessTerminator() = default;
  virtual std::expected<TerminationResult, TerminationError> terminate(const ConfirmedTermination& request) = 0;
  // The same with the starts the user saw; one that cannot check them ends
  // the request as terminate() does.
  virtual std::expected<TerminationResult, TerminationError> terminateListed(const ConfirmedTermination& request,
                                                                             const ListedStarts& listed) {
    (void)listed;
    return terminate(request);
  }
};

}  // namespace ombrelith::core
