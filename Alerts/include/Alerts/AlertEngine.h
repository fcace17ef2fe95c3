#pragma once

// The four per-app alert rules: an app using a lot of CPU, an app whose
// memory keeps growing, an app writing a lot to disk, an app using a lot of
// network. Pure: it reads no clock, store or system state; it takes the
// recorded activity, the settings, the stored state and a context, and
// answers the alerts that fire now with the new state.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Alerts/ActivitySeries.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Alert.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Rules/AlertContext.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::alerts {

struct AlertEvaluation {
  std::vector<core::Alert> alerts;
  core::AlertState state;

  friend bool operator==(const AlertEvaluation&, const AlertEvaluation&) = default;
};
OMBRELITH_RECORD(AlertEvaluation, alerts, state);

struct AlertEngine {
  AlertEngine() = delete;

  struct CPUReading {
    double average = 0;  // percent over the window
    friend bool operator==(const CPUReading&, const CPUReading&) = default;
  };
  struct MemoryReading {
    double growth = 0;  // bytes
    std::uint64_t current = 0;
    friend bool operator==(const MemoryReading&, const MemoryReading&) = default;
  };
  struct DiskReading {
    double average = 0;  // bytes written per second
    friend bool operator==(const DiskReading&, const DiskReading&) = default;
  };
  enum class Direction { upload, download };
  struct NetworkReading {
    Direction direction = Direction::download;
    double average = 0;  // bytes per second in that direction
    friend bool operator==(const NetworkReading&, const NetworkReading&) = default;
  };
  // What a rule measured when it holds.
  using Reading = std::variant<CPUReading, MemoryReading, DiskReading, NetworkReading>;

  // One app to judge with its recorded activity; both outlive the evaluation.
  struct AppActivity {
    const core::AppIdentity* app = nullptr;
    const ActivitySeries* series = nullptr;
  };

  // Alerts in the order of the apps given (the recorder gives them by app id),
  // then by rule order.
  static AlertEvaluation evaluate(std::span<const AppActivity> apps, const core::AlertSettings& settings,
                                  const core::AlertState& state, const core::AlertContext& context);
  // The same over plain histories, indexed first.
  static AlertEvaluation evaluate(const std::vector<core::AppActivityHistory>& histories,
                                  const core::AlertSettings& settings, const core::AlertState& state,
                                  const core::AlertContext& context);

  // What a rule measures over an indexed series: the window and the figures
  // that decide come from the series' totals; a window that may hold is
  // measured point by point, so the answer is always the plain one below.
  static std::optional<Reading> measure(core::AlertRule rule, const core::RuleSettings& settings,
                                        const ActivitySeries& series, core::Date now);
  // The plain measure, point by point over the window.
  static std::optional<Reading> measure(core::AlertRule rule, const core::RuleSettings& settings,
                                        const std::vector<core::AppActivityPoint>& points, core::Date now);
  // The sustained-reading thresholds a series should count for these settings.
  static ActivitySeries::Thresholds countedThresholds(const core::AlertSettings& settings);

  // The points of the last `window` seconds up to now, when they cover at
  // least nine tenths of it (a gap counts at most 30 s).
  static std::optional<std::pair<std::size_t, std::size_t>> windowPoints(
      const std::vector<core::AppActivityPoint>& points, core::Date now, double window);
  // The average, when it reaches the threshold and four fifths of the values do.
  static std::optional<double> sustainedAverage(std::span<const double> values, double threshold);
  // Growth against the median of the slice's first five minutes, when it
  // reaches the threshold and memory still rose over the last five minutes.
  static std::optional<MemoryReading> memoryGrowth(std::span<const core::AppActivityPoint> slice, double threshold,
                                                   core::Date now);

  // The title and body of a per-app alert.
  static std::pair<std::string, std::string> texts(const Reading& reading, const core::AppIdentity& app,
                                                   core::Duration window);
  // How many minutes a window reads as; absent for the "an hour" form.
  static std::optional<std::int64_t> span(core::Duration window);
  static std::string averagedBody(const std::string& figure, core::Duration window);
  static std::string memoryBody(double growth, std::uint64_t current, core::Duration window);
  static std::string networkBody(double rate, bool upload, core::Duration window);
};

}  // namespace ombrelith::alerts
