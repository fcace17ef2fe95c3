#include "Core/Rules/AlertContext.h"

#include <algorithm>
#include <map>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const AppActivityPoint& p, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("at", p.at)
      .field("cpuPercent", p.cpuPercent)
      .field("memoryBytes", p.memoryBytes)
      .field("diskWriteBPS", p.diskWriteBPS)
      .field("netInBPS", p.netInBPS)
      .field("netOutBPS", p.netOutBPS);
}

void fromJSON(const json::Value& in, AppActivityPoint& p, json::Decoder& d) {
  json::ObjectReader o(in, d);
  p.at = o.required<Date>("at");
  p.cpuPercent = o.required<double>("cpuPercent");
  p.memoryBytes = o.required<std::uint64_t>("memoryBytes");
  p.diskWriteBPS = o.required<double>("diskWriteBPS");
  p.netInBPS = o.optional<double>("netInBPS");
  p.netOutBPS = o.optional<double>("netOutBPS");
}

std::optional<double> MemoryPeaks::usual(const std::vector<SeriesPoint>& memory, const LocalCalendar& calendar) {
  // Keyed by the day's start in seconds; NaN maxima never raise a peak.
  std::map<double, double> peaks;
  for (const auto& point : memory) {
    double& peak = peaks[referenceSeconds(calendar.startOfDay(point.at))];
    if (point.maximum > peak) peak = point.maximum;
  }
  if (peaks.size() < static_cast<std::size_t>(minimumDays)) return std::nullopt;
  std::vector<double> values;
  values.reserve(peaks.size());
  for (const auto& [day, peak] : peaks) values.push_back(peak);
  return Baselines::median(std::move(values));
}

}  // namespace ombrelith::core
