#include "Core/Slowdown/StartupCost.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

void toJSON(json::Value& out, const StartupCost& c, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("bootedAt", referenceSeconds(c.bootedAt))
      .field("loginAt", referenceSeconds(c.loginAt))
      .field("settledAfter", c.settledAfter)
      .field("averageCPU", c.averageCPU);
}

void fromJSON(const json::Value& in, StartupCost& c, json::Decoder& d) {
  json::ObjectReader o(in, d);
  c.bootedAt = dateFromReference(o.required<double>("bootedAt"));
  c.loginAt = dateFromReference(o.required<double>("loginAt"));
  c.settledAfter = o.optional<double>("settledAfter");
  c.averageCPU = o.required<double>("averageCPU");
}

}  // namespace ombrelith::core

namespace ombrelith::core {

namespace {

constexpr std::size_t fewestStartupPoints = 4;
constexpr double calmRunGap = 90;         // the most between two calm points in a row
constexpr double settledBeforeLast = 60;  // a point sums up the minute before it

}  // namespace

std::optional<StartupCost> StartupCosts::measure(const std::vector<SeriesPoint>& cpu, Date bootedAt,
                                                 std::optional<Date> loginAt) {
  // A login before the boot belongs to another boot.
  if (loginAt && !(*loginAt >= bootedAt)) loginAt.reset();
  const Date from = loginAt.value_or(bootedAt);
  // The comparison also drops points whose time is not a number, so the sort
  // below never compares one.
  std::vector<SeriesPoint> points;
  for (const auto& point : cpu)
    if (point.at >= from) points.push_back(point);
  if (points.empty()) return std::nullopt;
  std::stable_sort(points.begin(), points.end(),
                   [](const SeriesPoint& a, const SeriesPoint& b) { return a.at < b.at; });

  const double login = referenceSeconds(loginAt.value_or(points.front().at));
  if (!loginAt && login - referenceSeconds(bootedAt) > latestStart) return std::nullopt;
  const auto end = std::find_if(points.begin(), points.end(),
                                [&](const SeriesPoint& p) { return referenceSeconds(p.at) >= login + window; });
  points.erase(end, points.end());
  if (points.size() < fewestStartupPoints) return std::nullopt;

  std::optional<double> settledAfter;
  std::int64_t run = 0;
  const SeriesPoint* previous = nullptr;
  for (const auto& point : points) {
    const double at = referenceSeconds(point.at);
    if (point.average < calmPercent) {
      run = (!previous || at - referenceSeconds(previous->at) <= calmRunGap) ? run + 1 : 1;
    } else {
      run = 0;
    }
    previous = &point;
    if (run >= calmMinutes) {
      settledAfter = std::max(0.0, at - settledBeforeLast - login);
      break;
    }
  }

  // A reading that is not a finite number says nothing of the load and would
  // make the stored average unreadable, so the mean is over the finite ones.
  double sum = 0;
  std::size_t counted = 0;
  for (const auto& point : points) {
    if (!std::isfinite(point.average)) continue;
    sum += point.average;
    ++counted;
  }
  const double average = counted > 0 ? sum / static_cast<double>(counted) : 0;
  return StartupCost{bootedAt, dateFromReference(login), settledAfter, average};
}

}  // namespace ombrelith::core
