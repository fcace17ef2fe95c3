#include "Core/Reports/UsageReport.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

constexpr double leastPreviousUsageSeconds = 3600;

}  // namespace

std::optional<double> UsageReport::activeChange() const {
  if (!previousActiveSeconds || !(*previousActiveSeconds >= leastPreviousUsageSeconds)) return std::nullopt;
  return (activeSeconds - *previousActiveSeconds) / *previousActiveSeconds;
}

std::optional<UsageReport::HourAverage> UsageReport::busiestHour(const std::vector<SeriesPoint>& cpu,
                                                                 const LocalCalendar& calendar) {
  // Keyed by the hour's start so the earliest of equal hours is met first,
  // whatever the order of the points.
  std::map<double, std::pair<double, std::int64_t>> hours;
  for (const auto& point : cpu) {
    const double seconds = referenceSeconds(point.at);
    if (!std::isfinite(seconds)) continue;  // no clock hour holds it
    const auto parts = calendar.parts(point.at);
    // The local hour starts this many seconds earlier; subtracting keeps a
    // repeated hour at a clock change apart from its twin.
    const double hourStart = std::floor(seconds) - parts.minute * 60.0 - parts.second;
    auto& [sum, count] = hours[hourStart];
    sum += point.average;
    ++count;
  }
  std::optional<HourAverage> best;
  for (const auto& [hourStart, total] : hours) {
    const double average = total.first / static_cast<double>(std::max<std::int64_t>(total.second, 1));
    if (!best || average > best->average) best = HourAverage{dateFromReference(hourStart), average};
  }
  return best;
}

std::vector<UsageReport::Count> UsageReport::counts(const std::vector<std::string>& texts) {
  std::map<std::string, std::int64_t> tally;
  for (const auto& text : texts) ++tally[text];
  std::vector<Count> result;
  result.reserve(tally.size());
  for (const auto& [name, count] : tally) result.push_back({name, count});
  // The map gives names in plain order; a stable sort by count keeps it on ties.
  std::stable_sort(result.begin(), result.end(), [](const Count& a, const Count& b) { return a.count > b.count; });
  return result;
}

}  // namespace ombrelith::core
