/*
 * Finds the usual daily memory peak: the highest maximum of each local day, then the median of
 * those, so a single extreme day shifts it little.
 */
#include "Core/Rules/AlertContext.h"

#include <algorithm>
#include <map>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(AppActivityPoint);

std::optional<double> MemoryPeaks::usual(const std::vector<SeriesPoint>& memory, const LocalCalendar& calendar) {
  // Keyed by the day's start in seconds; NaN maxima never raise a peak.
  std::map<double, double> peaks;
  for (const auto& point : memory) {
    double& peak = peaks[referenceSeconds(calendar.startOfDay(point.at))];
    if (point.maximum > peak) peak = point.maximum;
  }
  // Days with a point are counted, not points, so many readings from one day don't suffice.
  if (peaks.size() < static_cast<std::size_t>(minimumDays)) return std::nullopt;
  std::vector<double> values;
  values.reserve(peaks.size());
  for (const auto& [day, peak] : peaks) values.push_back(peak);
  return Baselines::median(std::move(values));
}

}  // namespace ombrelith::core
