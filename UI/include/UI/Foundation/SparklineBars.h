#pragma once

// The bars of a sparkline: 2-point bars with 1.5 points between them, filled
// from the right edge, newest last; as many as fit.

#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrelith::ui {

using ValueDomain = std::pair<double, double>;  // lower, upper

struct SparklineBars {
  static constexpr double barWidth = 2;
  static constexpr double barGap = 1.5;

  // floor((width + 1.5) / 3.5), never below 0.
  static int capacity(double width);
  // One rectangle per drawn value, oldest first; empty when nothing fits.
  static std::vector<QRectF> bars(const std::vector<double>& values, const std::optional<ValueDomain>& domain,
                                  const QRectF& rect);
  // One outline per bar, each filled on its own: the raster engine fills a
  // single path of many outlines several times slower, for the same pixels.
  static std::vector<QPainterPath> paths(const std::vector<double>& values, const std::optional<ValueDomain>& domain,
                                         const QRectF& rect);
};

enum class SparklineTrend { rising, falling, steady };
enum class SparklineUnit { percent, rate, memory, power };

// Recent five values against the five before them: a move of more than a
// tenth of the range is a trend.
SparklineTrend sparklineTrend(const std::vector<double>& values, const std::optional<ValueDomain>& domain);
// "Latest 42%, rising"; empty without a unit or values.
std::string sparklineSummary(const std::vector<double>& values, const std::optional<ValueDomain>& domain,
                             std::optional<SparklineUnit> unit);

}  // namespace ombrelith::ui
