/*
 * Compares per-app totals between two periods and rates battery drain. One path gives a current
 * app its relative change or marks it as new, and the label and the increase test both read that
 * stored fraction. The other path keeps apps that grew enough, largest gain first.
 */
#include "Core/Reports/Trends.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

namespace {

constexpr double leastDrainSeconds = 10'800;  // three hours on battery

}  // namespace

std::string PeriodChange::label() const {
  if (!relative)
    // TRANSLATORS: An app not in the previous period's ranking.
    return localized("New");
  const double percent = std::round(*relative * 100);  // halves away from zero
  if (std::fabs(percent) < 1)
    // TRANSLATORS: An app's use unchanged from the previous period.
    return localized("Same");
  if (percent > 0) return "+" + Formatters::percent(percent, 0);
  return "\u2212" + Formatters::percent(-percent, 0);
}

bool PeriodChange::isIncrease() const { return !relative || *relative >= 0.01; }

std::map<std::string, PeriodChange> PeriodChange::changes(const std::vector<AppTotal>& current,
                                                          const std::vector<AppTotal>& previous) {
  std::map<std::string, PeriodChange> result;
  // With no earlier period there is nothing to compare, so the map stays empty rather than marking
  // the whole ranking as new.
  if (previous.empty()) return result;
  std::unordered_map<std::string, double> before;
  for (const auto& total : previous) before.emplace(total.id(), total.value);  // the first value counts
  for (const auto& total : current) {
    auto it = before.find(total.id());
    // An earlier value of zero counts as new, which also keeps the division defined. A rise from
    // 100 to 150 gives 0.5.
    if (it != before.end() && it->second > 0)
      result.insert_or_assign(total.id(), by((total.value - it->second) / it->second));
    else
      result.insert_or_assign(total.id(), newInRanking());
  }
  return result;
}

std::vector<Trends::Growth> Trends::growing(const std::vector<AppTotal>& now, const std::vector<AppTotal>& before,
                                            double ratio, double increase) {
  std::unordered_map<std::string, double> earlier;
  for (const auto& total : before) {
    auto [it, added] = earlier.emplace(total.id(), total.value);
    // Unlike in changes, a repeated app keeps its largest earlier value, so its growth is not
    // overstated.
    if (!added) it->second = std::max(it->second, total.value);
  }
  std::vector<Growth> grown;
  for (const auto& total : now) {
    auto it = earlier.find(total.id());
    if (it == earlier.end() || !(it->second > 0)) continue;
    const double b = it->second;
    // Both tests must pass. With ratio 1.5 and increase 100, 10 to 30 fails on the increase and
    // 1000 to 1200 on the ratio.
    if (total.value >= ratio * b && total.value - b >= increase) grown.push_back({total.app, b, total.value});
  }
  std::stable_sort(grown.begin(), grown.end(),
                   [](const Growth& a, const Growth& b) { return a.now - a.before > b.now - b.before; });
  return grown;
}

std::optional<double> Trends::drainRate(const BatteryUse& use) {
  // The negated comparison also rejects a duration that is not a number.
  if (!(use.onBatterySeconds >= leastDrainSeconds)) return std::nullopt;
  return use.drainedPercent / (use.onBatterySeconds / 3600);
}

}  // namespace ombrelith::core
