#pragma once

// The per-app history sheet's model, one for the app: which app, over which
// span, whether the sheet is up, and the figures of the last load that
// finished for that app and span. Every place that offers an app's history
// calls show(); the sheet asks for a load whenever the app or the span
// changes.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/AppRhythm.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "Core/Rules/Baselines.h"
#include "UI/Shared/Crashes/CrashFilter.h"

namespace ombrelith::core {
class AlertStateStore;
class CrashReportSource;
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppHistoryModel final : public QObject {
  Q_OBJECT

 public:
  enum class Span { week = 7, month = 30, quarter = 90 };
  static constexpr Span allSpans[] = {Span::week, Span::month, Span::quarter};
  static std::optional<Span> span(int rawValue);
  static std::string label(Span span);
  // Seconds looked back from the start of a load.
  static double length(Span span);

  struct Loaded {
    std::vector<core::SeriesPoint> cpu;
    std::vector<core::SeriesPoint> memory;
    std::vector<core::SeriesPoint> energy;   // Energy score
    std::vector<core::SeriesPoint> network;  // in and out together
    core::AppRhythm::Week rhythm;
    std::optional<core::AppRhythm::Summary> cpuSummary;
    std::optional<core::AppRhythm::Summary> memorySummary;
    double frontSeconds = 0;
    std::int64_t crashes = 0;
    std::int64_t alerts = 0;
    std::vector<core::UnusualUsage> usual;
    std::optional<double> launch;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };

  // What a load reads. Any source may be missing: its figures are then
  // empty, 0 or absent.
  struct Sources {
    std::shared_ptr<core::HistoryStore> history;
    std::shared_ptr<core::CrashReportSource> crashReports;
    std::shared_ptr<core::AlertStateStore> alertLog;
    // The app's usual daily figure for a metric, absent while not learned.
    std::function<std::optional<double>(const std::string& appID, core::Metric metric)> usual;
    // The version of an app installed now, absent when unknown.
    CrashFilter::VersionLookup installedVersion;
  };
  // Runs blocking work off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;

  explicit AppHistoryModel(QObject* parent = nullptr);

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  const std::optional<core::AppIdentity>& app() const { return app_; }
  Span span() const { return span_; }
  void setSpan(Span span);
  const std::optional<Loaded>& loaded() const { return loaded_; }

  // Sets the app, forgets the loaded figures and presents the sheet.
  void show(const core::AppIdentity& app);

  // Gathers the current app's history for the current span off the
  // interface thread and stores it, unless by then another app or span is
  // shown or a newer load was asked for. No app: nothing happens.
  void load(Sources sources, const Runner& runner, core::Date now,
            core::LocalCalendar calendar = core::LocalCalendar::current());

  // The blocking work of one load.
  static Loaded gather(const core::AppIdentity& app, Span span, const Sources& sources, core::Date now,
                       const core::LocalCalendar& calendar);

 signals:
  void presentedChanged();
  void appChanged();
  void spanChanged();
  void loadedChanged();

 private:
  void store(std::uint64_t load, const core::AppIdentity& app, Span span, Loaded loaded);

  bool isPresented_ = false;
  std::optional<core::AppIdentity> app_;
  Span span_ = Span::month;
  std::optional<Loaded> loaded_;
  std::uint64_t newestLoad_ = 0;
};

}  // namespace ombrelith::ui
