/*
 * Turns a series of numbers into bar shapes aligned to the right edge, and into a one-line text
 * about the latest value. For drawing, the width sets how many of the newest values fit, these are
 * scaled to rectangles, and the rectangles then get rounded tops. For the text, the last value
 * gives the figure and a comparison of two neighbouring runs of values gives the trend. An
 * optional domain fixes the scale of both; without one the scale comes from the values. Nothing is
 * stored between calls.
 */
#include "UI/Foundation/SparklineBars.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

int SparklineBars::capacity(double width) {
  // This also turns away NaN and infinity, which have no usable int conversion.
  if (!std::isfinite(width) || width <= 0) return 0;
  // Clamped before the conversion: a huge width still gives a sane count.
  return static_cast<int>(std::min(std::floor((width + barGap) / (barWidth + barGap)), 100000.0));
}

std::vector<QRectF> SparklineBars::bars(const std::vector<double>& values, const std::optional<ValueDomain>& domain,
                                        const QRectF& rect) {
  std::vector<QRectF> out;
  // The comparisons are negated so that a NaN width or height is refused as well.
  if (values.empty() || !(rect.width() >= 2) || !(rect.height() > 0)) return out;
  const auto count = std::min<std::size_t>(values.size(), static_cast<std::size_t>(capacity(rect.width())));
  // When not all values fit, the oldest ones at the front are left out.
  const auto first = values.end() - static_cast<std::ptrdiff_t>(count);
  double lower = 0, span = 1.15;
  if (domain) {
    lower = domain->first;
    span = domain->second - domain->first;
  } else {
    double largest = -INFINITY;
    for (auto it = first; it != values.end(); ++it)
      if (std::isfinite(*it)) largest = std::max(largest, *it);
    // A largest value of 10 gives a span of 11.5, so its bar reaches about 87% of the height. At 1
    // or below the span stays 1.15, so small values are not blown up to full height.
    if (largest > 1) span = 1.15 * largest;
  }
  constexpr double smallestSpan = 2.220446049250313e-16;
  // A domain of 5 to 5 would otherwise divide by zero; now a value of 5 gives fraction 0 and
  // anything clearly above it fills the height.
  if (!(span >= smallestSpan)) span = smallestSpan;  // also catches NaN
  const double minHeight = std::min(2.0, rect.height());
  std::size_t k = count;
  for (auto it = first; it != values.end(); ++it, --k) {
    double fraction = (*it - lower) / span;
    // NaN is handled first because clamp would let it through; infinities end up at 0 or 1.
    fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    const double height = std::max(rect.height() * fraction, minHeight);
    // k counts down to 1, so the last bar starts at right - barWidth and touches the right edge.
    const double left = rect.right() - (barWidth + barGap) * static_cast<double>(k) + barGap;
    out.emplace_back(left, rect.bottom() - height, barWidth, height);
  }
  return out;
}

std::vector<QPainterPath> SparklineBars::paths(const std::vector<double>& values,
                                                const std::optional<ValueDomain>& domain, const QRectF& rect) {
  std::vector<QPainterPath> out;
  // Square bottom, top corners rounded by 1 (less on a bar lower than 2).
  for (const auto& bar : bars(values, domain, rect)) {
    const double r = std::min(1.0, bar.height() / 2);
    QPainterPath& path = out.emplace_back();
    path.moveTo(bar.left(), bar.bottom());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
    path.lineTo(bar.right(), bar.bottom());
    path.closeSubpath();
  }
  return out;
}

namespace {
// The range must not be empty, or this divides zero by zero; sparklineTrend checks both counts
// before calling.
double sparklineMean(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
  return std::accumulate(from, to, 0.0) / static_cast<double>(to - from);
}
}  // namespace

SparklineTrend sparklineTrend(const std::vector<double>& values, const std::optional<ValueDomain>& domain) {
  const std::size_t recentCount = std::min<std::size_t>(5, values.size());
  // Seven values compare the last 5 with the 2 before them; five or fewer leave nothing to compare
  // and count as steady.
  const std::size_t previousCount = std::min<std::size_t>(5, values.size() - recentCount);
  if (recentCount == 0 || previousCount == 0) return SparklineTrend::steady;
  double range = 0;
  if (domain) {
    range = domain->second - domain->first;
  } else {
    range = *std::max_element(values.begin(), values.end());
  }
  const auto recentStart = values.end() - static_cast<std::ptrdiff_t>(recentCount);
  const double difference = sparklineMean(recentStart, values.end()) -
                            sparklineMean(recentStart - static_cast<std::ptrdiff_t>(previousCount), recentStart);
  // The change must exceed a tenth of the range: with a range of 100, a difference of 10 is still
  // steady and 11 is rising.
  if (range > 0 && std::abs(difference) > 0.1 * range)
    return difference > 0 ? SparklineTrend::rising : SparklineTrend::falling;
  return SparklineTrend::steady;
}

std::string sparklineSummary(const std::vector<double>& values, const std::optional<ValueDomain>& domain,
                             std::optional<SparklineUnit> unit) {
  if (!unit || values.empty()) return {};
  const double latest = values.back();
  std::string figure;
  switch (*unit) {
    case SparklineUnit::percent:
      figure = core::Formatters::percent(latest, 0);
      break;
    case SparklineUnit::rate:
      figure = core::Formatters::rate(latest);
      break;
    case SparklineUnit::memory:
      figure = core::Formatters::memory(latest);
      break;
    case SparklineUnit::power:
      figure = core::Formatters::power(latest);
      break;
  }
  switch (sparklineTrend(values, domain)) {
    case SparklineTrend::rising:
      return uiText("Latest %@, rising", figure);
    case SparklineTrend::falling:
      return uiText("Latest %@, falling", figure);
    case SparklineTrend::steady:
      break;
  }
  return uiText("Latest %@, steady", figure);
}

}  // namespace ombrelith::ui
