#pragma once

// What one history strip charts and holds: a group of metrics over a range,
// loaded from the history store, binned into bars in local time with the
// throttled stretches marked, and the top apps of the range (optionally
// against the period before) or of one pinned bar. The strip view draws
// it; the History page and other pages create strips with the standard
// plans or their own.
//
// A load runs when the strip is first shown and whenever its key (plan,
// range, history generation, the "vs previous" preference, whether a window
// is on screen) changes; a shown strip loads again every 60 seconds on the
// clock that counts sleep. Store calls run one after another off the
// interface thread; a load whose key changed meanwhile stores nothing.

#include <QColor>
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Devices/PowerDraw.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/Trends.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryBin.h"

namespace ombrelith::ui {

class AppHistoryModel;
class LiveMetrics;
class PageServices;

// A strip's colour in both schemes, taken when its plan is built.
struct StripTint {
  QColor light;
  QColor dark;
  QColor in(ColorScheme scheme) const { return scheme == ColorScheme::light ? light : dark; }
  friend bool operator==(const StripTint&, const StripTint&) = default;
};

// The app totals as shares of their sum in percent, each app keeping its
// place; values below 0 or not numbers count 0. Empty when the sum is not
// above 0.
std::vector<core::AppTotal> percentShares(const std::vector<core::AppTotal>& totals);

// What a strip needs of the app: the history store with its generation and
// runner, whether a window is on screen, the shared "vs previous"
// preference, the per-app history sheet its rows open, and the clock and
// calendar (tests pin both).
struct StripContext {
  PageServices& services;
  LiveMetrics& metrics;
  core::Preferences& preferences;
  AppHistoryModel& appHistory;
  std::function<core::Date()> now = [] { return core::ReferenceClock::now(); };
  std::function<core::LocalCalendar()> calendar = [] { return core::LocalCalendar::current(); };
  // Off: no 60-second refresh (renders, tests of one load).
  bool refreshes = true;
};

class HistoryStripModel : public QObject {
  Q_OBJECT

 public:
  struct Plan {
    std::string id;
    std::string title;
    std::vector<core::Metric> metrics;  // the first leads
    std::optional<core::Metric> topAppsMetric;
    bool marksThrottling = false;
    StripTint tint;

    // The standard plan of a metric tab, built on first request and kept
    // for the run (its title and tint are those of that request).
    static const Plan& forTab(MetricTab tab, bool hasBattery);
    // Temperature and fan speed, in this order.
    static const std::vector<Plan>& hardware();
    // Memory pressure, swap used and free space, with the palette of the
    // first request.
    static const std::vector<Plan>& memoryAndDisk();

    friend bool operator==(const Plan&, const Plan&) = default;
  };

  struct Bars {
    double interval = 0;
    std::map<core::Metric, std::vector<HistoryBin>> bins;
    std::vector<HistorySpan> throttled;
    friend bool operator==(const Bars&, const Bars&) = default;
  };

  struct TaskKey {
    std::string plan;
    core::HistoryRange range = core::HistoryRange::h24;
    std::int64_t generation = 0;
    bool compares = false;
    bool isShown = false;
    friend bool operator==(const TaskKey&, const TaskKey&) = default;
  };

  // Everything one load reads, stored at once.
  struct Loaded {
    std::vector<core::HistoryNote> notes;
    std::map<core::Metric, std::vector<core::SeriesPoint>> series;
    std::optional<core::PowerSummary> power;
    std::vector<core::SeriesPoint> thermal;
    std::vector<core::AppTotal> topApps;
    std::map<std::string, core::PeriodChange> changes;
  };

  static constexpr double refreshSeconds = 60;
  static constexpr std::int64_t topAppsShown = 5;
  static constexpr std::int64_t energyImpactLimit = 200;
  static constexpr std::int64_t previousLimit = 50;
  static constexpr double throttledLevel = 2;
  static constexpr int mostBars = 180;
  static constexpr double pointsPerBar = 3;
  static const std::vector<double>& intervalLadder();

  HistoryStripModel(Plan plan, core::HistoryRange range, StripContext context, QObject* parent = nullptr);
  ~HistoryStripModel() override;

  const Plan& plan() const { return plan_; }
  core::HistoryRange range() const { return range_; }
  // A new range clears the pin and reloads.
  void setRange(core::HistoryRange range);
  const StripContext& context() const { return context_; }

  // The strip comes on screen or leaves it: the first showing starts the
  // load task; leaving cancels it.
  void setOnScreen(bool onScreen);
  TaskKey key() const;
  // Runs the load rule now when the key differs from the running task's.
  void reconsider();

  // The load itself, blocking: every store call in order, failures as empty
  // answers.
  static Loaded read(core::HistoryStore& store, const Plan& plan, core::HistoryRange range, bool compares,
                     core::Date now);

  // ---- State ----
  const std::map<core::Metric, std::vector<core::SeriesPoint>>& series() const { return loaded_.series; }
  const std::optional<core::PowerSummary>& power() const { return loaded_.power; }
  const std::vector<core::SeriesPoint>& thermal() const { return loaded_.thermal; }
  const std::vector<core::HistoryNote>& notes() const { return loaded_.notes; }
  const std::vector<core::AppTotal>& topApps() const { return loaded_.topApps; }
  const std::map<std::string, core::PeriodChange>& changes() const { return loaded_.changes; }
  const Bars& bars() const { return bars_; }
  const std::string& spokenSummary() const { return spokenSummary_; }
  core::Date loadedAt() const { return loadedAt_; }
  const std::optional<std::string>& loadedFor() const { return loadedFor_; }
  std::int64_t loadsCompleted() const { return loadsCompleted_; }
  bool hasPoints() const;

  bool comparesPrevious() const;
  void setComparesPrevious(bool on);

  double chartWidth() const { return chartWidth_; }
  // The chart's width: stored, then a re-bin without force.
  void setChartWidth(double width);
  // The interval the width and range call for.
  double chosenInterval() const;
  static double chooseInterval(double chartWidth, std::size_t metricCount, core::HistoryRange range);
  void rebin(bool force);

  // ---- Bars, hover and pin ----
  const std::vector<HistoryBin>& mainBars() const;
  const std::optional<core::Date>& selection() const { return selection_; }
  void setSelection(std::optional<core::Date> at);
  std::optional<HistoryBin> hoveredBin() const;
  const std::optional<HistoryBin>& pinned() const { return pinned_; }
  void setPinned(std::optional<HistoryBin> bin);
  std::optional<HistoryBin> pinnedBin() const;
  // A bar clicked (none: nothing): unpins it when it is the pinned one,
  // else pins it; nothing without a top-apps metric.
  void togglePin(const std::optional<HistoryBin>& bin);
  void pinBusiestBar();
  double barValue(const HistoryBin& bin) const;
  bool isDimmed(const HistoryBin& bin) const;

  enum class Key { left, right, escape };
  // True when the press was handled (it changed or kept the pin).
  bool handleKey(Key key);

  // The pinned bar's apps: none while loading.
  const std::optional<std::vector<core::AppTotal>>& momentApps() const { return momentApps_; }

  // ---- Texts ----
  std::string caption() const;
  static std::optional<std::string> spokenCaption(const std::vector<core::SeriesPoint>& points, core::Metric metric,
                                                  core::HistoryRange range, const core::LocalCalendar& zone);
  static std::string barTime(const HistoryBin& bin, core::HistoryRange range, const core::LocalCalendar& zone);
  // The pinned bar's header label: a day, a span of days, or weekday and times.
  static std::string barLabel(const HistoryBin& bin, const core::LocalCalendar& zone);
  static std::string powerLine(const core::PowerSummary& power, core::HistoryRange range,
                               const core::LocalCalendar& zone);
  // The caption's tooltip for the first metric; empty for most.
  static std::string captionHelp(std::optional<core::Metric> metric);
  static const std::string& powerHelp();
  // "%@ history, %@"
  std::string accessibleLabel() const;

  // ---- Top apps panel ----
  // The list shown: the range's apps, or the pinned bar's (empty while
  // loading).
  std::vector<core::AppTotal> shownApps() const;
  std::string panelHeader() const;
  bool showsCompareNote() const;
  // "None yet", "Loading…", or empty when apps are shown.
  std::string emptyText() const;
  // The value of a row: the metric's text, or a share for Energy score.
  std::string rowValue(const core::AppTotal& total) const;
  // While comparing over the range: the change label of an app (empty
  // without an entry) and whether it reads as an increase.
  std::optional<std::pair<std::string, bool>> rowChange(const std::string& appID) const;
  void openAppHistory(const core::AppIdentity& app);

 signals:
  void changed();
  void pinChanged();

 private:
  void runLoadRule();
  void startLoad();
  void applyLoad(std::uint64_t pass, Loaded loaded, core::Date at);
  void scheduleRefresh(std::uint64_t pass);
  void loadMomentApps();
  std::string timeText(core::Date at) const;
  core::LocalCalendar zone() const { return context_.calendar(); }

  Plan plan_;
  core::HistoryRange range_;
  StripContext context_;
  core::Preferences::Subscription comparesWatch_;

  Loaded loaded_;
  Bars bars_;
  std::string spokenSummary_;
  core::Date loadedAt_;
  std::optional<std::string> loadedFor_;
  std::int64_t loadsCompleted_ = 0;
  double chartWidth_ = 0;
  std::optional<core::Date> selection_;
  std::optional<HistoryBin> pinned_;
  std::optional<std::vector<core::AppTotal>> momentApps_;

  bool onScreen_ = false;
  std::optional<TaskKey> runningKey_;
  std::uint64_t pass_ = 0;        // the running load task; older answers are dropped
  std::uint64_t momentPass_ = 0;  // the same for the pinned bar's apps
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrelith::ui
