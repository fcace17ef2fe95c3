#include "Core/Reports/UnusualText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core::UnusualText {

namespace {

// A usual figure under a quarter of the metric's baseline floor is too small
// to compare against: "8× its usual nothing" says nothing. Metrics without a
// floor are never compared.
double unusualComparableFloor(Metric metric) { return Baselines::floor(metric) * 0.25; }

// The whole ratio of today to the usual figure, when the usual one is worth
// comparing. A figure that is not finite has no whole ratio, so the sentence
// then falls back to the form without one.
std::optional<double> unusualWholeRatio(const UnusualUsage& usage) {
  if (!(usage.usual > 0) || !(usage.usual >= unusualComparableFloor(usage.metric))) return std::nullopt;
  const double ratio = std::round(usage.today / usage.usual);  // halves away from zero
  if (!std::isfinite(ratio)) return std::nullopt;
  return ratio;
}

enum class UnusualWording { processor, memory, power };

UnusualWording unusualWording(Metric metric) {
  if (metric == Metric::memory) return UnusualWording::memory;
  if (metric == Metric::energy) return UnusualWording::power;
  return UnusualWording::processor;
}

}  // namespace

std::string figure(Metric metric, double value) {
  if (metric == Metric::energy) return Formatters::power(value);
  if (metric == Metric::memory) return Formatters::memory(value > 0 ? std::trunc(value) : 0.0);
  return Formatters::percent(value, 0);
}

std::string detail(const UnusualUsage& usage) {
  const std::string today = figure(usage.metric, usage.today);
  const auto wording = unusualWording(usage.metric);
  if (auto ratio = unusualWholeRatio(usage)) {
    const std::string times = Formatters::number(*ratio, 0);
    const std::string usual = figure(usage.metric, usage.usual);
    switch (wording) {
      case UnusualWording::memory:
        return localized("%@ of memory today, %@× its usual %@", today, times, usual);
      case UnusualWording::power:
        return localized("%@ of power today, %@× its usual %@", today, times, usual);
      case UnusualWording::processor:
        return localized("%@ of the processor today, %@× its usual %@", today, times, usual);
    }
  }
  switch (wording) {
    case UnusualWording::memory:
      return localized("%@ of memory today; it usually holds very little", today);
    case UnusualWording::power:
      return localized("%@ of power today; it usually draws very little", today);
    case UnusualWording::processor:
      break;
  }
  return localized("%@ of the processor today; it's usually idle", today);
}

std::string english(const UnusualUsage& usage) {
  std::string_view word = "processor";
  if (unusualWording(usage.metric) == UnusualWording::memory) word = "memory";
  if (unusualWording(usage.metric) == UnusualWording::power) word = "power";
  std::string text = std::string(word) + " " + figure(usage.metric, usage.today);
  if (auto ratio = unusualWholeRatio(usage)) {
    // Plain digits; the ratio is finite, and clamped so the conversion is defined.
    const auto whole = static_cast<std::int64_t>(std::clamp(*ratio, -9e18, 9e18));
    return text + ", " + std::to_string(whole) + "× its usual " + figure(usage.metric, usage.usual);
  }
  return text + ", usually next to nothing";
}

}  // namespace ombrelith::core::UnusualText
