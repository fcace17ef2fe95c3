#include "Core/Records/HistorySeries.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

SpanTotal SpanTotal::combine(Date spanStart, Date boot, std::optional<std::uint64_t> sinceStartup,
                             double historyBeforeBoot, double historySinceStart, std::optional<Date> firstRecorded) {
  // A record that begins up to an hour after the span's start still counts
  // as complete.
  constexpr double graceSeconds = 3600;
  bool isLowerBound = !firstRecorded || referenceSeconds(*firstRecorded) - referenceSeconds(spanStart) > graceSeconds;

  if (!sinceStartup) return SpanTotal{historySinceStart, isLowerBound};

  double counter = static_cast<double>(*sinceStartup);
  if (spanStart <= boot) {
    // The span began before the machine started: the recorded part before
    // startup plus everything counted since.
    return SpanTotal{historyBeforeBoot + counter, isLowerBound};
  }
  // The counter also holds use from before the span began, so it can only
  // cap the recorded figure, never replace it with something larger.
  double value = counter < historySinceStart ? counter : historySinceStart;
  return SpanTotal{value, isLowerBound};
}

OMBRELITH_JSON_FIELDS(SeriesPoint);
OMBRELITH_JSON_FIELDS(AppTotal);

}  // namespace ombrelith::core
