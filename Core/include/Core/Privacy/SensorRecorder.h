#pragma once

// Keeps the history of camera, microphone, screen and location use. The
// snapshot loop hands it every snapshot's time; at most every 10 seconds it
// asks which sensors are in use, and when that set changed, at the first
// check, or three hours after the last read, it reads the system's
// sensor-indicator record since the newest stored change (at most two days
// back) and appends what is new to the sensor history. It shows and reports
// nothing; every failure is absorbed.
//
// The checks run on one thread (the snapshot loop's). The read and its
// saves run as a task through the runner, one at a time, holding the
// recorder weakly: a recorder dropped meanwhile is never touched again.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Core/Privacy/SensorChanges.h"

namespace ombrelith::core {

class SensorRecorder final : public std::enable_shared_from_this<SensorRecorder> {
 public:
  static constexpr double checkEverySeconds = 10;
  static constexpr double rereadAfterSeconds = 10'800;
  static constexpr double readBackSeconds = 172'800;

  // The time of the last system start, or nothing when unknown.
  using BootTime = std::function<std::optional<Date>()>;
  // Starts a task away from the caller; empty: runs it at once, in the call.
  using Runner = std::function<void(std::function<void()>)>;

  // Without a store the recorder does nothing at all.
  static std::shared_ptr<SensorRecorder> make(std::shared_ptr<SensorActivitySource> source,
                                              std::shared_ptr<SensorHistoryStore> store, BootTime bootTime,
                                              Runner runner = {});

  // One snapshot's time, used as "now" throughout. Returns at once; a due
  // read runs as a task.
  void observe(Date now);

  // The found changes later than the newest stored one, in their order. When
  // the stored history ends with sensors in use and the machine started
  // after that but before the first new change, an empty change at the
  // start time goes first: the uses open at shutdown end there.
  static std::vector<SensorChange> newChanges(std::vector<SensorChange> found, const std::optional<SensorChange>& last,
                                              std::optional<Date> bootedAt);

  // Whether a read-and-save task runs.
  bool isReading() const;

 private:
  SensorRecorder(std::shared_ptr<SensorActivitySource> source, std::shared_ptr<SensorHistoryStore> store,
                 BootTime bootTime, Runner runner);
  void readLog(Date now, const std::set<PrivacySensor>& inUse, bool changed);

  const std::shared_ptr<SensorActivitySource> source_;
  const std::shared_ptr<SensorHistoryStore> store_;
  const BootTime bootTime_;
  const Runner runner_;

  mutable std::mutex mutex_;
  std::optional<Date> lastCheck_;  // none: the distant past
  std::optional<std::set<PrivacySensor>> lastInUse_;
  std::optional<Date> lastRead_;
  bool reading_ = false;
};

}  // namespace ombrelith::core
