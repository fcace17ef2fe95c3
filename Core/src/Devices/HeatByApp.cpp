/*
 * Finds the apps that take a larger share of activity when the computer is warm than at other
 * times. warmFrom derives the warm limit from the readings themselves, and rank uses it to split
 * each app's points into warm and other times. An app is listed when its warm share is large
 * enough and exceeds its usual share by a set factor. ChargingHabits uses the same limit for
 * charging while warm.
 */
#include "Core/Devices/HeatByApp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace ombrelith::core {

double HeatByApp::warmFrom(const std::vector<double>& temperatures) {
  std::vector<double> values;
  std::copy_if(temperatures.begin(), temperatures.end(), std::back_inserter(values), [](double v) { return v > 0; });
  // No reading can reach infinity, so callers need no special case for missing temperatures.
  if (values.empty()) return std::numeric_limits<double>::infinity();
  std::sort(values.begin(), values.end());  // no NaN: only values above 0 were kept
  const std::size_t n = values.size();
  // With 40 readings and a warmFraction of 0.25 the position is 30, so the ten highest readings
  // lie at or above the limit. The minimum keeps the index valid when the fraction is 0.
  const auto position = std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * (1.0 - warmFraction)));
  // The floor may lie above each reading; then no time is warm and rank returns a result without
  // apps.
  return std::max(values[position], warmFloor);
}

std::optional<HeatByApp::Result> HeatByApp::rank(
    const std::vector<SeriesPoint>& temperature,
    const std::unordered_map<AppIdentity, std::vector<SeriesPoint>>& apps) {
  std::vector<const SeriesPoint*> kept;
  for (const auto& p : temperature)
    if (p.average > 0) kept.push_back(&p);
  if (static_cast<std::int64_t>(kept.size()) < minimumBuckets) return std::nullopt;

  std::vector<double> averages;
  averages.reserve(kept.size());
  for (const auto* p : kept) averages.push_back(p->average);
  Result result;
  result.warmFrom = warmFrom(averages);
  result.warmest = *std::max_element(averages.begin(), averages.end());

  std::unordered_set<double> warmTimes;
  for (const auto* p : kept)
    if (p->average >= result.warmFrom) warmTimes.insert(referenceSeconds(p->at));

  // Apps in id order, so the sums run in the same order every time.
  std::vector<const std::pair<const AppIdentity, std::vector<SeriesPoint>>*> ordered;
  for (const auto& entry : apps) ordered.push_back(&entry);
  // The map has no fixed order, and floating-point sums depend on order. The hash only separates
  // identities that share an id.
  std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
    if (a->first.id != b->first.id) return a->first.id < b->first.id;
    return std::hash<AppIdentity>{}(a->first) < std::hash<AppIdentity>{}(b->first);
  });

  struct Sums {
    const AppIdentity* app;
    std::optional<double> warm;  // present once a point fell at a warm time
    double other = 0;
  };
  std::vector<Sums> sums;
  double totalWarm = 0;
  double totalOther = 0;
  for (const auto* entry : ordered) {
    Sums s{&entry->first, std::nullopt, 0};
    for (const auto& p : entry->second) {
      if (warmTimes.contains(referenceSeconds(p.at)))
        s.warm = s.warm.value_or(0) + p.average;
      else
        s.other += p.average;
    }
    totalWarm += s.warm.value_or(0);
    totalOther += s.other;
    sums.push_back(s);
  }
  if (!(totalWarm > 0)) return result;

  for (const auto& s : sums) {
    if (!s.warm) continue;
    // An app with 30 of 100 at warm times and 10 of 200 at others has shares of 0.3 and 0.05, a
    // lift of 6.
    const double warmShare = *s.warm / totalWarm;
    const double usualShare = totalOther > 0 ? s.other / totalOther : 0;
    // A share that is not a number fails both tests, so none reaches the sort.
    if (warmShare >= minimumShare && warmShare >= minimumLift * usualShare)
      result.apps.push_back(AppHeat{*s.app, warmShare, usualShare});
  }
  std::stable_sort(result.apps.begin(), result.apps.end(), [](const AppHeat& a, const AppHeat& b) {
    if (a.warmShare != b.warmShare) return a.warmShare > b.warmShare;
    return a.app.name < b.app.name;
  });
  // Cut only after sorting, so the apps dropped are those with the smallest warm shares.
  if (result.apps.size() > listed) result.apps.resize(listed);
  return result;
}

}  // namespace ombrelith::core
