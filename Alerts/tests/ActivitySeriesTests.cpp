#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Alerts/ActivitySeries.h"
#include "Alerts/AlertEngine.h"

namespace ombrelith::alerts {
namespace activity_series_tests {

using core::AlertRule;
using Figure = ActivitySeries::Figure;

constexpr double seriesNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double seriesInf = std::numeric_limits<double>::infinity();

// Rule thresholds chosen so the random figures below often sit on them.
constexpr double cpuLine = 50, diskLine = 0.1, netLine = 3, memoryLine = 1000;

// A figure drawn mostly around `line` (on it, a rounding step either side, a
// little under or over), sometimes far away, huge with cancellation, or not finite.
double seriesFigure(std::mt19937_64& random, double line) {
  const double pool[] = {line,
                         std::nextafter(line, seriesInf),
                         std::nextafter(line, -seriesInf),
                         line * 0.9,
                         line * 1.1,
                         line * 3,
                         0,
                         0.1,
                         1e16,
                         -1e16,
                         1e300,
                         seriesNaN,
                         seriesInf};
  const auto pick = std::uniform_int_distribution<int>(0, 199)(random);
  if (pick < 150) return pool[pick % 6];
  if (pick < 190) return pool[6 + pick % 3];
  return pool[8 + pick % 5];
}

struct RandomHistory {
  std::vector<core::AppActivityPoint> points;
  std::vector<double> nows;  // reference seconds to judge at
};

// Points mostly 5 s apart with repeats, short steps and gaps past the
// counted 30 s; now falls on points, on the window edges of each rule, and
// between points. Every twentieth history runs backwards in places.
RandomHistory randomHistory(std::mt19937_64& random, int index) {
  RandomHistory history;
  const auto count = std::uniform_int_distribution<int>(1, 900)(random);
  const bool disordered = index % 20 == 19;
  double at = 7e8 + std::uniform_real_distribution<double>(0, 5)(random);
  double memory = 2e9;
  for (int i = 0; i < count; ++i) {
    const auto step = std::uniform_int_distribution<int>(0, 99)(random);
    at += step < 80 ? 5 : step < 85 ? 0 : step < 90 ? 1.25 : step < 97 ? 31 + step : 700;
    if (disordered && step >= 95) at -= 40;
    memory += std::uniform_int_distribution<int>(-400, 600)(random);
    core::AppActivityPoint point;
    point.at = core::dateFromReference(at);
    point.cpuPercent = seriesFigure(random, cpuLine);
    point.memoryBytes = static_cast<std::uint64_t>(memory);
    point.diskWriteBPS = seriesFigure(random, diskLine);
    if (step % 3 != 0) point.netInBPS = seriesFigure(random, netLine);
    if (step % 4 != 0) point.netOutBPS = seriesFigure(random, netLine);
    history.points.push_back(point);
  }
  for (const double offset : {0.0, 20.0, 37.5, 270.0, 300.0, 540.0, 600.0, 3240.0, 3600.0, 2.5}) {
    const auto pointIndex = std::uniform_int_distribution<std::size_t>(0, history.points.size() - 1)(random);
    history.nows.push_back(core::referenceSeconds(history.points[pointIndex].at) + offset);
  }
  return history;
}

// Equal, with figures that are not numbers equal to each other.
bool sameSeriesPoint(const core::AppActivityPoint& a, const core::AppActivityPoint& b) {
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  const auto sameOptional = [&](const std::optional<double>& x, const std::optional<double>& y) {
    return x.has_value() == y.has_value() && (!x || same(*x, *y));
  };
  return a.at == b.at && same(a.cpuPercent, b.cpuPercent) && a.memoryBytes == b.memoryBytes &&
         same(a.diskWriteBPS, b.diskWriteBPS) && sameOptional(a.netInBPS, b.netInBPS) &&
         sameOptional(a.netOutBPS, b.netOutBPS);
}

core::RuleSettings seriesRule(double threshold, double windowSeconds) {
  return {true, threshold, std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(windowSeconds))};
}

// Every rule over the indexed series answers exactly what the plain
// point-by-point measure answers over the same points: across windows, edges,
// gaps, figures that are not finite, sums that cancel, thresholds the series
// counted for and ones it did not, and series trimmed at both ends.
TEST(ActivitySeries, RulesAnswerAsThePlainMeasure) {
  std::mt19937_64 random(20240611);
  const double windows[] = {20, 37.5, 300, 600, 3600};
  const ActivitySeries::Thresholds counted{diskLine, netLine};
  std::size_t compared = 0, held = 0;
  for (int index = 0; index < 150; ++index) {
    const auto history = randomHistory(random, index);
    ActivitySeries series(history.points, counted);
    // The same points reached by appending more, then dropping at both ends
    // (past the compaction point for long histories).
    const std::size_t extraFront = static_cast<std::size_t>(index % 7) * 40, extraBack = index % 3;
    ActivitySeries trimmed({}, index % 5 == 0 ? ActivitySeries::Thresholds{} : counted);
    for (std::size_t i = 0; i < extraFront; ++i) {
      auto early = history.points.front();
      early.at -= core::ReferenceClock::duration(5.0 * static_cast<double>(extraFront - i));
      early.cpuPercent = 1e17;  // large totals ahead of the kept points
      trimmed.append(early);
    }
    for (const auto& point : history.points) trimmed.append(point);
    for (std::size_t i = 0; i < extraBack; ++i) trimmed.append(history.points.back());
    trimmed.truncate(trimmed.size() - extraBack);
    trimmed.dropFront(extraFront);
    const auto kept = trimmed.points();
    ASSERT_EQ(kept.size(), history.points.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      ASSERT_TRUE(sameSeriesPoint(kept[i], history.points[i])) << "history " << index << " point " << i;
    ASSERT_EQ(series.ordered(), trimmed.ordered());
    if (index % 5 == 0) trimmed.setThresholds(counted);

    for (const double nowSeconds : history.nows) {
      const auto now = core::dateFromReference(nowSeconds);
      for (const double window : windows) {
        const std::pair<AlertRule, double> rules[] = {{AlertRule::highCPU, cpuLine},
                                                      {AlertRule::growingMemory, memoryLine},
                                                      {AlertRule::heavyDisk, diskLine},
                                                      {AlertRule::heavyNetwork, netLine},
                                                      {AlertRule::heavyDisk, diskLine * 0.9}};  // not the counted one
        for (const auto& [rule, threshold] : rules) {
          const auto settings = seriesRule(threshold, window);
          const auto plain = AlertEngine::measure(rule, settings, history.points, now);
          ASSERT_EQ(AlertEngine::measure(rule, settings, series, now), plain)
              << "history " << index << " rule " << static_cast<int>(rule) << " window " << window << " now "
              << nowSeconds;
          ASSERT_EQ(AlertEngine::measure(rule, settings, trimmed, now), plain) << "history " << index << " trimmed";
          ++compared;
          held += plain.has_value();
        }
      }
    }
  }
  // The comparison saw rules both hold and not.
  EXPECT_GT(held, compared / 100);
  EXPECT_LT(held, compared / 2);
}

// The totals' bounds hold the plain sum even where the window's own figures
// cancel and huge figures sit outside it; a window with a figure that is
// not finite has no bounds.
TEST(ActivitySeries, SumBoundsHoldThePlainSum) {
  std::vector<core::AppActivityPoint> points;
  const double figures[] = {1e17, 0.1, 1e16, -1e16, 0.3, 1, 1e-3, seriesNaN, 2, 3};
  for (std::size_t i = 0; i < std::size(figures); ++i)
    points.push_back({core::dateFromReference(5.0 * static_cast<double>(i)), figures[i], 0, 0, {}, {}});
  const ActivitySeries series(points);
  for (std::size_t from = 0; from < points.size(); ++from) {
    for (std::size_t to = from; to <= points.size(); ++to) {
      double plain = 0;
      for (std::size_t i = from; i < to; ++i) plain += figures[i];
      const auto bounds = series.sumBounds(Figure::cpu, from, to);
      if (!std::isfinite(plain)) {
        EXPECT_FALSE(bounds) << from << ".." << to;
        continue;
      }
      ASSERT_TRUE(bounds) << from << ".." << to;
      EXPECT_LE(bounds->first, plain) << from << ".." << to;
      EXPECT_GE(bounds->second, plain) << from << ".." << to;
    }
  }
}

}  // namespace activity_series_tests
}  // namespace ombrelith::alerts
