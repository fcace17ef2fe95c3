#pragma once

// An app's recorded series reshaped for its history sheet: coarsened into
// clock hours or calendar days, summed up, and folded into a week of weekday
// by hour that shows when the app is usually busy.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

class LocalCalendar;

struct AppRhythm {
  AppRhythm() = delete;

  enum class Bucket { hour, day };

  struct Summary {
    double average = 0;
    double peak = 0;
    friend bool operator==(const Summary&, const Summary&) = default;
  };

  // Seven rows from the calendar's first weekday, 24 hours each; a cell is
  // empty when no point fell into it.
  using Week = std::vector<std::vector<std::optional<double>>>;

  // One point per clock hour or calendar day holding points, oldest first:
  // the mean of their averages and the largest maximum. Points without a
  // real time are dropped.
  static std::vector<SeriesPoint> bucketed(const std::vector<SeriesPoint>& points, Bucket by,
                                           const LocalCalendar& calendar);
  // The mean of the averages and the largest maximum; nothing without points.
  static std::optional<Summary> summary(const std::vector<SeriesPoint>& points);
  // The mean average per weekday and hour.
  static Week week(const std::vector<SeriesPoint>& points, const LocalCalendar& calendar);
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::AppRhythm::Bucket> {
  using B = ombrelith::core::AppRhythm::Bucket;
  static constexpr std::array<std::pair<B, std::string_view>, 2> values{{{B::hour, "hour"}, {B::day, "day"}}};
};
