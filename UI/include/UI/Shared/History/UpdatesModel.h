#pragma once

// Whether recent software updates changed how much apps use: for every update
// of the last 30 days either its measured impact (the week before beside the
// days after) or, while it is too recent, a place in the waiting list. One
// model for the app's lifetime, shown by the History page's After updates
// card and read by the checkup. A load runs at most once every six hours per
// history generation; a refresh that meets a running load waits for it and
// then applies the rule again, so a generation bumped meanwhile still loads.
// The generation is the hub's history generation it last loaded at; -1 until
// it loads, so the first look always loads (the hub's generation starts at 0).

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Reports/UpdateImpact.h"

namespace ombrelith::core {
class DailyHistoryStore;
class SoftwareUpdateSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

class UpdatesModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double reloadAfter = 21'600;  // seconds
  static constexpr double lookBack = 2'592'000;  // 30 days
  static constexpr int candidateLimit = 40;
  static constexpr int dayLimit = 200;
  static constexpr int systemDays = 45;

  // Reads and keeps the daily figures the comparisons need, for one load:
  // each day and metric is asked once however many updates share the day.
  struct DayReader {
    core::DailyHistoryStore& store;
    std::map<core::Date, std::map<core::Metric, std::vector<core::AppTotal>>> apps;
    std::optional<core::UpdateComparison::Daily> system;

    // An app's update: the app's own per-day totals over the span's days (a
    // metric only where a day has a value). A system update (no app): the
    // whole computer's daily values within the span, both ends included.
    core::UpdateComparison::Daily daily(const std::optional<core::AppIdentity>& app, const core::DateInterval& span,
                                        const core::LocalCalendar& calendar);
  };

  struct Loaded {
    std::vector<core::UpdateImpact> impacts;
    std::vector<core::InstalledUpdate> waiting;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };

  // One load's reading, blocking (off the interface thread): the candidate
  // apps, the source's updates since 30 days, each compared or put in the
  // waiting list, the impacts in display order. No source: no updates.
  static Loaded read(core::DailyHistoryStore& daily, core::SoftwareUpdateSource* source, core::Date now,
                     const core::LocalCalendar& calendar);
  // 0 heavier, 1 a notable change that fell, 2 no notable change.
  static int orderGroup(const core::UpdateImpact& impact);

  UpdatesModel();

  // Brings the lists up to date by the refresh rule; `done` runs on the
  // interface thread once they are (at once when nothing needs loading).
  void refresh(PageServices& services, core::Date now, std::function<void()> done = {});

  const std::vector<core::UpdateImpact>& impacts() const { return impacts_; }
  const std::vector<core::InstalledUpdate>& waiting() const { return waiting_; }
  bool isLoaded() const { return isLoaded_; }
  // The impacts whose notable change is a rise, in order.
  std::vector<core::UpdateImpact> notableImpacts() const;
  std::optional<core::Date> loadedAt() const { return loadedAt_; }
  bool isLoading() const { return loading_; }

  // The calendar whose days are compared (the system's unless set).
  void useCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }

  std::int64_t loadedGeneration = -1;

 signals:
  // The impacts, the waiting list or the loaded flag changed.
  void changed();

 private:
  void apply(std::optional<Loaded> loaded);
  void finish();

  std::vector<core::UpdateImpact> impacts_;
  std::vector<core::InstalledUpdate> waiting_;
  bool isLoaded_ = false;
  std::optional<core::Date> loadedAt_;
  bool loading_ = false;
  std::vector<std::function<void()>> waiters_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::ui
