#pragma once

// Whether automatic backups are on, when the last backup was made and on
// which volume, read from the backup preferences.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct TimeMachineStatus {
  // Days without a finished backup after which automatic backups count as stopped.
  static constexpr double stoppedAfterDays = 7;

  bool isAutomatic = false;
  std::optional<Date> lastBackup;          // the newest backup over all destinations
  std::optional<std::string> destination;  // the backup volume's name

  // Reads the backup preferences property list (XML or binary): its
  // "Destinations" and "AutoBackup" values. Nothing when there is no
  // destination, including bytes that are no property list.
  static std::optional<TimeMachineStatus> parse(std::string_view preferences);

  // Automatic backups are on, and the last one is at least `days` days old.
  bool hasStopped(Date now, double days) const;

  friend bool operator==(const TimeMachineStatus&, const TimeMachineStatus&) = default;
};
OMBRELITH_RECORD(TimeMachineStatus, isAutomatic, lastBackup, destination);

}  // namespace ombrelith::core
