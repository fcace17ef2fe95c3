#pragma once

// Keeps the alert state and runs the per-app rules on every snapshot: the
// activity recorder closes five-second buckets, the engine judges the apps
// that were active in the bucket, and every alert that fires is saved,
// logged, handed to the deliverer and published to the subscribers.
//
// Operations run one at a time (a caller waits for the one in progress);
// the snapshot loop calls them on the sampling thread and waits for each
// evaluation, delivery included. Nothing fails towards the caller: a failed
// store access or delivery is logged and the work goes on.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Alerts/ActivityRecorder.h"
#include "Alerts/AlertEngine.h"
#include "Alerts/SystemAlertRules.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/UUID.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::alerts {

class AlertStreamHub;

// One subscriber's end of the alerts fired after it subscribed. It buffers
// the newest 100 unread alerts; a reader that falls further behind loses the
// older ones. Destroying it ends the subscription. Safe from any thread.
class AlertStream {
 public:
  static constexpr std::size_t bufferLimit = 100;

  AlertStream(AlertStream&&) noexcept;
  AlertStream& operator=(AlertStream&&) noexcept;
  ~AlertStream();

  // Waits for the next alert; absent once the monitor is gone and every
  // buffered alert was read.
  std::optional<core::Alert> next();
  // The next buffered alert, without waiting.
  std::optional<core::Alert> tryNext();
  // Whether the monitor finished the stream (buffered alerts may remain).
  bool isFinished() const;

  struct Buffer;

 private:
  friend class AlertStreamHub;
  AlertStream(std::shared_ptr<Buffer> buffer, std::weak_ptr<AlertStreamHub> hub, core::UUID id);
  void cancel();

  std::shared_ptr<Buffer> buffer_;
  std::weak_ptr<AlertStreamHub> hub_;
  core::UUID id_;
};

class AlertMonitor {
 public:
  // Without a calendar the system's current one is read at each run, so a
  // change of the user's time zone shows at once.
  AlertMonitor(std::shared_ptr<core::AlertDeliverer> deliverer, std::shared_ptr<core::AlertStateStore> store,
               core::AlertSettings settings, std::optional<core::LocalCalendar> calendar = std::nullopt);
  // Ends every subscriber's stream.
  ~AlertMonitor();
  AlertMonitor(const AlertMonitor&) = delete;
  AlertMonitor& operator=(const AlertMonitor&) = delete;

  // The next evaluation uses the new settings; nothing else changes.
  void setSettings(core::AlertSettings settings);
  // Each app's usual daily memory peak in bytes, for the growing-memory rule.
  void setUsualPeakMemory(std::map<std::string, double> peaks);

  // Records the snapshot; when it closes a bucket, judges the apps of that
  // bucket and saves, records, delivers and publishes what fires.
  void evaluate(const core::Snapshot& snapshot, const std::optional<std::string>& frontmostAppID);
  // Judges one batch of facts about the machine with the system rules at
  // `now`, and saves, records, delivers and publishes what fires the same
  // way. The per-app recorder is not touched.
  void evaluateSystemRules(const SystemAlertInputs& inputs, core::Date now);
  // Takes an engine result as the new state and saves or delivers it.
  void apply(const AlertEvaluation& evaluation);
  // Saves the state first, then records, delivers and publishes each alert in order.
  void deliver(const std::vector<core::Alert>& alerts, const core::AlertState& state);
  // Reads the stored state the first time only; a failed read gives the empty state.
  void loadStateIfNeeded();

  // The store's newest alerts, newest first; empty when the store fails.
  std::vector<core::Alert> recentAlerts(std::int64_t limit);
  // A new stream of the alerts fired from now on.
  AlertStream alerts();

  // The longest window of the enabled per-app rules in seconds; 0 when none is enabled.
  double longestAppRuleWindow() const;

  std::optional<core::AlertState> state() const;
  std::int64_t evaluationCount() const;

 private:
  double longestWindowLocked() const;
  void loadStateLocked();
  void applyLocked(const AlertEvaluation& evaluation);
  void deliverLocked(const std::vector<core::Alert>& alerts, const core::AlertState& state);

  const std::shared_ptr<core::AlertDeliverer> deliverer_;
  const std::shared_ptr<core::AlertStateStore> store_;
  const std::optional<core::LocalCalendar> calendar_;
  const std::shared_ptr<AlertStreamHub> hub_;

  mutable std::mutex mutex_;  // held for the whole of each operation
  core::AlertSettings settings_;
  std::map<std::string, double> usualPeakMemory_;
  ActivityRecorder recorder_;
  std::optional<core::AlertState> state_;
  std::int64_t evaluationCount_ = 0;
};

}  // namespace ombrelith::alerts
