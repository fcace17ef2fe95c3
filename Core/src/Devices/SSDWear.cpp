/*
 * Builds the drive wear report: the apps that wrote most, largest first, the total written, the
 * first internal drive, and the date the figures start from.
 */
#include "Core/Devices/SSDWear.h"

#include <algorithm>

namespace ombrelith::core {

SSDWearReport SSDWearReport::make(const std::vector<AppTotal>& totals, double allDrivesWritten,
                                  std::optional<Date> firstRecorded, const std::vector<DriveHealth>& drives, Date now,
                                  std::int64_t limit) {
  SSDWearReport report;
  const double spanStart = referenceSeconds(now) - span;
  // Without a first record, or with one at most lateAfter into the span, the report starts at the
  // span's beginning.
  report.startsLate = firstRecorded && referenceSeconds(*firstRecorded) - spanStart > lateAfter;
  report.since = report.startsLate ? *firstRecorded : dateFromReference(spanStart);

  // Only values above 0 reach the sort, so none is NaN.
  std::copy_if(totals.begin(), totals.end(), std::back_inserter(report.writers),
               [](const AppTotal& t) { return t.value > 0; });
  // Stable, so apps with equal totals keep their given order.
  std::stable_sort(report.writers.begin(), report.writers.end(),
                   [](const AppTotal& a, const AppTotal& b) { return a.value > b.value; });
  // Clamped first, as a negative limit cast to size_t would keep everything.
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (report.writers.size() > keep) report.writers.resize(keep);

  report.allDrivesWritten = allDrivesWritten;
  const auto internal = std::find_if(drives.begin(), drives.end(), [](const DriveHealth& d) { return d.isInternal; });
  if (internal != drives.end()) report.internalDrive = *internal;
  return report;
}

}  // namespace ombrelith::core
