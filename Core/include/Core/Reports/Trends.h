#pragma once

// How each app's figure moved against the period before, apps whose figure
// grew markedly between two periods, and the battery-drain trend.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

// One app of a ranking against the period before: a relative change, or new
// to the ranking when it had no usable figure then.
struct PeriodChange {
  std::optional<double> relative;  // (current - previous) / previous; absent when new

  static PeriodChange newInRanking() { return {}; }
  static PeriodChange by(double relative) { return {relative}; }
  bool isNew() const { return !relative; }

  // "New", "Same" (under one percent either way), "+12%" or "−12%".
  std::string label() const;
  // New, or up by one percent or more.
  bool isIncrease() const;

  // By app id, each current app against its previous figure. Without a
  // previous period nothing is called new: the result is empty.
  static std::map<std::string, PeriodChange> changes(const std::vector<AppTotal>& current,
                                                     const std::vector<AppTotal>& previous);

  friend bool operator==(const PeriodChange&, const PeriodChange&) = default;
};
OMBRELITH_RECORD(PeriodChange, relative);

struct Trends {
  Trends() = delete;

  // What the checkup asks of memory growth: half as much again, and at
  // least 500,000,000 bytes more.
  static constexpr double memoryRatio = 1.5;
  static constexpr double memoryIncrease = 500'000'000;

  // An app whose figure grew.
  struct Growth {
    AppIdentity app;    // as in the current period
    double before = 0;  // its figure in the earlier period
    double now = 0;     // its figure in the current period
    friend bool operator==(const Growth&, const Growth&) = default;
  };

  // The apps of `now` at least `ratio` times and at least `increase` above
  // their largest figure in `before`, the largest increase first.
  static std::vector<Growth> growing(const std::vector<AppTotal>& now, const std::vector<AppTotal>& before,
                                     double ratio, double increase);

  // Percentage points drained an hour on battery; absent under three hours
  // on battery, too short to say.
  static std::optional<double> drainRate(const BatteryUse& use);

  // Drain rates in percentage points an hour: now at least 1.25 times
  // before and at least one point more, with some drain before.
  static bool drainsFaster(double now, double before) {
    return before > 0 && now >= 1.25 * before && now - before >= 1;
  }
};
OMBRELITH_RECORD(Trends::Growth, app, before, now);

}  // namespace ombrelith::core
