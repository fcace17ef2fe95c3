#pragma once

// What wears the machine's SSD: the apps that wrote the most over the last 30
// days, what all drives wrote over that span and the internal drive's own
// health report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Devices/DriveHealth.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct SSDWearReport {
  // The span the report covers: 30 days, in seconds.
  static constexpr double span = 2'592'000;
  // History that begins more than this after the span's start starts late.
  static constexpr double lateAfter = 3600;

  std::vector<AppTotal> writers;  // most first; each value is bytes written over the span
  double allDrivesWritten = 0;    // bytes, as the caller passed it
  Date since;                     // where the figures start
  bool startsLate = false;        // history begins inside the span
  std::optional<DriveHealth> internalDrive;

  // The totals above 0, largest first (equal values in their given order),
  // at most `limit` (negative counts as 0); the first internal drive's report.
  static SSDWearReport make(const std::vector<AppTotal>& totals, double allDrivesWritten,
                            std::optional<Date> firstRecorded, const std::vector<DriveHealth>& drives, Date now,
                            std::int64_t limit);

  friend bool operator==(const SSDWearReport&, const SSDWearReport&) = default;
};
OMBRELITH_RECORD(SSDWearReport, writers, allDrivesWritten, since, startsLate, internalDrive);

}  // namespace ombrelith::core
