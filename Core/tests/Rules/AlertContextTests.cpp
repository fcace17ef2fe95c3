#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Rules/AlertContext.h"

namespace ombrelith::core {
namespace alert_context_tests {

constexpr double GB = 1e9;

// Points with the given maxima at noon on consecutive days from 1 March.
std::vector<SeriesPoint> dailyPeaks(const LocalCalendar& calendar, const std::vector<double>& maxima) {
  std::vector<SeriesPoint> points;
  for (std::size_t i = 0; i < maxima.size(); ++i)
    points.push_back(SeriesPoint{calendar.date(2026, 3, 1 + static_cast<int>(i), 12), maxima[i] / 2, maxima[i]});
  return points;
}

TEST(MemoryPeaks, UsualPeakIsTheMedianOfDailyPeaksOnceFiveDaysAreKnown) {
  const LocalCalendar utc("UTC");
  EXPECT_EQ(MemoryPeaks::usual({}, utc), std::nullopt);
  EXPECT_EQ(MemoryPeaks::usual(dailyPeaks(utc, {1 * GB, 2 * GB, 3 * GB, 4 * GB}), utc), std::nullopt);
  EXPECT_EQ(MemoryPeaks::usual(dailyPeaks(utc, {1 * GB, 2 * GB, 3 * GB, 4 * GB, 100 * GB}), utc), 3 * GB);
  EXPECT_EQ(MemoryPeaks::usual(dailyPeaks(utc, {1 * GB, 2 * GB, 3 * GB, 4 * GB, 100 * GB, 5 * GB}), utc), 3.5 * GB);

  // Two points of one day: the larger maximum is the day's peak; a day of
  // only zero or negative maxima peaks at 0.
  auto points = dailyPeaks(utc, {1 * GB, 1 * GB, 1 * GB, 1 * GB, -5});
  points.push_back(SeriesPoint{utc.date(2026, 3, 1, 18), 0, 3.5 * GB});
  points.push_back(SeriesPoint{utc.date(2026, 3, 1, 19), 0, 2.0 * GB});
  // Peaks: 3.5, 1, 1, 1, 0 GB.
  EXPECT_EQ(MemoryPeaks::usual(points, utc), 1 * GB);
}

TEST(MemoryPeaks, DaysAreReadInTheCalendarsZone) {
  const LocalCalendar berlin("Europe/Berlin");
  // 23:30 and 00:30 in Berlin are two days there but one day in New York.
  const Date late = berlin.date(2026, 3, 5, 23, 30);
  const Date early = berlin.date(2026, 3, 6, 0, 30);
  auto points = dailyPeaks(berlin, {1 * GB, 1 * GB, 1 * GB});  // 1, 2 and 3 March
  points.push_back(SeriesPoint{late, 0, 2 * GB});
  points.push_back(SeriesPoint{early, 0, 2 * GB});
  EXPECT_TRUE(MemoryPeaks::usual(points, berlin));
  EXPECT_FALSE(MemoryPeaks::usual(points, LocalCalendar("America/New_York")));
}

TEST(AppActivityPoint, NetworkRatesAreLeftOutWhenAbsent) {
  AppActivityPoint point{dateFromReference(800'000'000), 12.5, 1'500'000'000, 2048, std::nullopt, std::nullopt};
  const auto text = json::encodeText(point);
  EXPECT_EQ(text, R"({"at":800000000,"cpuPercent":12.5,"memoryBytes":1500000000,"diskWriteBPS":2048})");
  EXPECT_EQ(json::decodeText<AppActivityPoint>(text), point);

  point.netInBPS = 10;
  point.netOutBPS = 0;
  EXPECT_EQ(json::decodeText<AppActivityPoint>(json::encodeText(point)), point);
  EXPECT_EQ(
      json::decodeText<AppActivityPoint>(R"({"at":1,"cpuPercent":1,"memoryBytes":1,"diskWriteBPS":1,"netInBPS":null})")
          ->netInBPS,
      std::nullopt);
  EXPECT_FALSE(json::decodeText<AppActivityPoint>(R"({"at":1,"cpuPercent":1,"memoryBytes":1})"));
}

}  // namespace alert_context_tests
}  // namespace ombrelith::core
