#include <gtest/gtest.h>

#include "Core/Devices/PowerDraw.h"

namespace ombrelith::core {
namespace power_draw_tests {

Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }

TEST(PowerSummary, AverageAndPeakOfTheRange) {
  struct Case {
    const char* what;
    std::vector<SeriesPoint> points;
    std::optional<PowerSummary> expected;
  };
  const Case cases[] = {
      {"no points", {}, std::nullopt},
      {"all before the range", {{t(-60), 5000, 6000}}, std::nullopt},
      {"all at 0 or below", {{t(0), 0, 9000}, {t(60), -5, 9000}}, std::nullopt},
      {"one point at the start", {{t(0), 5000, 8000}}, PowerSummary{5000, 8000, std::nullopt}},
      {"a maximum below the average", {{t(0), 3000, 0}}, PowerSummary{3000, 3000, std::nullopt}},
      {"zeros between points do not lower the mean",
       {{t(-60), 99'999, 99'999}, {t(0), 2000, 2500}, {t(60), 0, 0}, {t(120), 4000, 4100}},
       PowerSummary{3000, 4100, std::nullopt}},
      {"first point 1,800 s after the start", {{t(1800), 1000, 1000}}, PowerSummary{1000, 1000, std::nullopt}},
      {"first point 1,801 s after the start", {{t(1801), 1000, 1000}}, PowerSummary{1000, 1000, t(1801)}},
      {"the first kept point decides", {{t(100), 0, 0}, {t(1900), 1000, 1000}}, PowerSummary{1000, 1000, t(1900)}},
  };
  for (const auto& c : cases) EXPECT_EQ(PowerSummary::read(c.points, t(0)), c.expected) << c.what;
}

}  // namespace power_draw_tests
}  // namespace ombrelith::core
