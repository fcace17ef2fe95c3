#pragma once

// Which apps keep the machine warm: each app's share of processor use during
// the warmest stretches of the recorded temperature against its share the
// rest of the time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct AppHeat {
  AppIdentity app;
  double warmShare = 0;   // 0 to 1: of all listed apps' processor use in the warm buckets
  double usualShare = 0;  // 0 to 1: the same in the other buckets

  const std::string& id() const { return app.id; }

  friend bool operator==(const AppHeat&, const AppHeat&) = default;
};
OMBRELITH_RECORD(AppHeat, app, warmShare, usualShare);

struct HeatByApp {
  HeatByApp() = delete;

  static constexpr double warmFraction = 0.1;          // the warmest tenth of the buckets is warm
  static constexpr std::int64_t minimumBuckets = 288;  // temperature buckets needed before ranking
  static constexpr double minimumShare = 0.05;         // smallest warm share an app needs to be listed
  static constexpr double warmFloor = 50.0;            // the warm threshold is never below this, °C
  static constexpr double minimumLift = 1.25;          // warm share against usual share
  static constexpr std::size_t listed = 5;             // the most apps listed

  struct Result {
    std::vector<AppHeat> apps;  // ranked, at most 5
    double warmFrom = 0;        // °C from which a bucket counted as warm
    double warmest = 0;         // the highest bucket temperature considered

    bool staysCool() const { return warmest < warmFloor; }

    friend bool operator==(const Result&, const Result&) = default;
  };

  // The warmest tenth of the positive temperatures, never below 50; positive
  // infinity when there is no positive temperature.
  static double warmFrom(const std::vector<double>& temperatures);

  // Nothing with fewer than 288 buckets above 0 °C. Apps are listed when
  // their warm share is at least 5 % and 1.25 times their usual share, by
  // warm share (equal shares by name).
  static std::optional<Result> rank(const std::vector<SeriesPoint>& temperature,
                                    const std::unordered_map<AppIdentity, std::vector<SeriesPoint>>& apps);
};

}  // namespace ombrelith::core
