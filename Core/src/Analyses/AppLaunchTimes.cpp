#include "Core/Analyses/AppLaunchTimes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

bool AppLaunch::isWorthKeeping(double seconds, double uptime) { return seconds > 0 && seconds <= 120 && uptime >= 300; }

std::vector<AppLaunchTimes> AppLaunchTimes::byApp(const std::vector<AppLaunch>& launches, Date now) {
  const double recentStart = referenceSeconds(now) - recentWindow;
  const double earlierStart = referenceSeconds(now) - earlierWindow;
  auto medianOf = [](const std::vector<double>& values) -> std::optional<double> {
    if (values.size() < 3) return std::nullopt;
    return Baselines::median(values);
  };

  std::map<std::string, std::vector<const AppLaunch*>> groups;
  for (const auto& l : launches) groups[l.appID].push_back(&l);

  std::vector<AppLaunchTimes> out;
  for (const auto& [appID, group] : groups) {
    const AppLaunch* latest = group.front();
    std::vector<double> recent, earlier;
    for (const AppLaunch* l : group) {
      if (l->at > latest->at) latest = l;
      const double at = referenceSeconds(l->at);
      if (at >= recentStart)
        recent.push_back(l->seconds);
      else if (at >= earlierStart)
        earlier.push_back(l->seconds);
    }
    out.push_back({appID, latest->name, static_cast<std::int64_t>(group.size()), medianOf(recent), medianOf(earlier)});
  }
  // Stable over the app-id order of the map, so equal medians come by app id.
  std::stable_sort(out.begin(), out.end(), [](const AppLaunchTimes& a, const AppLaunchTimes& b) {
    // A median that is not a number (from a stored launch of no real
    // length) sorts like a missing one, so the order stays total.
    auto key = [](const AppLaunchTimes& t) { return t.recent && !std::isnan(*t.recent) ? *t.recent : 0.0; };
    return key(a) > key(b);
  });
  return out;
}

OMBRELITH_JSON_FIELDS(AppLaunch);

}  // namespace ombrelith::core
