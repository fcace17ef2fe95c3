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

void toJSON(json::Value& out, const SeriesPoint& p, json::Encoder& e) {
  json::ObjectWriter(out, e).field("at", p.at).field("average", p.average).field("maximum", p.maximum);
}

void fromJSON(const json::Value& in, SeriesPoint& p, json::Decoder& d) {
  json::ObjectReader o(in, d);
  p = SeriesPoint{o.required<Date>("at"), o.required<double>("average"), o.required<double>("maximum")};
}

void toJSON(json::Value& out, const AppTotal& t, json::Encoder& e) {
  json::ObjectWriter(out, e).field("app", t.app).field("value", t.value);
}

void fromJSON(const json::Value& in, AppTotal& t, json::Decoder& d) {
  json::ObjectReader o(in, d);
  t = AppTotal{o.required<AppIdentity>("app"), o.required<double>("value")};
}

}  // namespace ombrelith::core
