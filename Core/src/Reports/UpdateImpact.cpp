#include "Core/Reports/UpdateImpact.h"

#include <algorithm>
#include <cmath>

#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

namespace {

constexpr double threshold = 0.25;  // least relative change worth mentioning

}  // namespace

std::optional<double> UpdateImpact::Change::fraction() const {
  if (before > 0) return after / before - 1;
  return std::nullopt;
}

std::optional<UpdateImpact::Change> UpdateImpact::notable() const {
  std::optional<Change> best;
  double bestSize = 0;
  for (const auto& change : changes) {
    if (!(change.before > 0)) continue;
    const double ratio = change.after / change.before;
    if (!(std::fabs(ratio - 1) >= threshold)) continue;
    if (!(std::max(change.before, change.after) >= Baselines::floor(change.metric) / 3)) continue;
    const double size = std::fabs(std::log(ratio));
    if (!best || size > bestSize) {
      best = change;
      bestSize = size;
    }
  }
  return best;
}

bool UpdateImpact::isHeavier() const {
  auto change = notable();
  return change && change->after / change->before - 1 > 0;
}

}  // namespace ombrelith::core
