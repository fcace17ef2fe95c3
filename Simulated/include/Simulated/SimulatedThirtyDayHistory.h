#pragma once

// A month and more of believable history without a database, for the
// demonstration screenshots: every answer is a formula over time around a
// fixed present, except the per-app rankings, which come from a simulated
// history store that recorded real simulated snapshots. The history pages
// find every store they read on this one object.
//
// Answers marked "from the clock" are measured from the current date (the
// injected wall clock); all others from the fixed `now`, so the same
// question gets the same answer for the whole run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Devices/ChargerUse.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/SleepBlockers.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Simulated/SimulatedServices.h"

namespace ombrelith::simulated {

class SimulatedThirtyDayHistory final : public core::HistoryStore,
                                        public core::BatteryHistoryStore,
                                        public core::DailyHistoryStore,
                                        public core::DeviceBatteryStore,
                                        public core::PowerEventStore,
                                        public core::FocusStore,
                                        public core::HourRhythmStore,
                                        public core::ChargerHistoryStore,
                                        public core::NotificationHistoryStore,
                                        public core::SensorHistoryStore,
                                        public core::BatteryUseStore,
                                        public core::AgentHistoryStore,
                                        public core::NoteStore {
 public:
  // The five apps of time in front with their shares of the day's six hours.
  struct FrontApp {
    core::AppIdentity identity;
    double share = 0;
  };
  static const std::vector<FrontApp>& frontApps();

  // A metric's (average, maximum) at `unixSeconds` (since 1970) for the point
  // index `index`, `hour` being the local hour of that time.
  static std::pair<double, double> shape(core::Metric metric, double unixSeconds, std::int64_t index, int hour);
  // Whether a point at this local hour has no value (the machine sleeps).
  static bool isAsleep(core::Metric metric, int hour);

  SimulatedThirtyDayHistory(std::shared_ptr<SimulatedHistoryStore> apps, core::Date now,
                            core::LocalCalendar calendar = core::LocalCalendar::current(),
                            const core::WallClock& clock = core::WallClock::system());

  core::Date now() const { return now_; }
  const std::shared_ptr<SimulatedHistoryStore>& apps() const { return apps_; }

  // ---- HistoryStore ----
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  // The range's points counted back from `now` (60 s steps up to a day,
  // 900 s up to 30 days, 3,600 s beyond), asleep hours left out; the app is
  // ignored.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::HistoryRange range) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric metric, core::HistoryRange range,
                                                                       std::int64_t limit) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(core::Metric metric,
                                                                             core::HistoryRange range,
                                                                             std::int64_t limit) override;
  std::expected<double, core::StoreError> total(core::Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}

  // ---- BatteryHistoryStore: passed to `apps` ----
  std::expected<std::vector<core::BatteryDay>, core::StoreError> batteryDays(std::int64_t since) override;

  // ---- DailyHistoryStore ----
  // One value per day, oldest first, with a week without recording 150 to
  // 156 days back; 0 or 1 day gives today only.
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(core::Metric metric, int days) override;
  // Quarter-hour points from `from` while before `to`; the app is ignored.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::Date from, core::Date to) override;
  // `apps`' 30-day ranking; the dates are ignored.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric metric, core::Date from,
                                                                       core::Date to, int limit) override;
  // The span's seconds times each app's 30-day figure, summed over the
  // metrics.
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>& metrics,
                                                                         core::Date from, core::Date to,
                                                                         int limit) override;
  // 1.2 times the sum of the fifty largest app totals.
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>& metrics, core::Date from,
                                                core::Date to) override;
  // 30 days before the clock.
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override;

  // ---- DeviceBatteryStore ----
  std::expected<void, core::StoreError> saveDeviceBatteries(const std::vector<core::PeripheralBattery>&,
                                                            core::Date) override {
    return {};
  }
  // Earphones on a 40-hour discharge cycle and a trackpad on a 30-day one,
  // one point an hour.
  std::expected<std::vector<core::DeviceBatteryHistory>, core::StoreError> deviceBatteries(std::int64_t days) override;

  // ---- PowerEventStore ----
  std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent&) override { return {}; }
  // One night per day before today (the third day back has none).
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t days) override;
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(core::Date from, core::Date to) override;

  // ---- FocusStore ----
  std::expected<void, core::StoreError> saveSpan(const core::AppIdentity&, core::Date, core::Date) override {
    return {};
  }
  // Six hours a day (half a day counts as a whole one) shared by the five
  // front apps. Time in front, its stretches and its total begin at the
  // first start: a window before it has none.
  std::expected<std::vector<core::AppTotal>, core::StoreError> timeByApp(core::Date from, core::Date to,
                                                                         std::int64_t limit) override;
  std::expected<double, core::StoreError> totalTime(core::Date from, core::Date to) override;
  std::expected<std::optional<core::Date>, core::StoreError> firstStart() override;
  std::expected<std::map<std::string, core::Date>, core::StoreError> lastFrontByApp() override;
  // Eight stretches a day from 09:00 over the first four front apps.
  std::expected<std::vector<core::FocusStretch>, core::StoreError> spans(core::Date from, core::Date to) override;

  // ---- HourRhythmStore ----
  std::expected<std::vector<core::HourSample>, core::StoreError> hourSamples(core::Date from, core::Date to) override;

  // ---- ChargerHistoryStore ----
  // Four rows a day for at most 21 days back from `now`'s day.
  std::expected<std::vector<core::ChargerUse>, core::StoreError> chargerUses(std::int64_t days) override;

  // ---- NotificationHistoryStore ----
  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>&) override { return {}; }
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(core::Date from, core::Date to) override;
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override;

  // ---- SensorHistoryStore ----
  std::expected<void, core::StoreError> saveChanges(const std::vector<core::SensorChange>&) override { return {}; }
  std::expected<std::vector<core::SensorChange>, core::StoreError> changes(core::Date from, core::Date to) override;
  std::expected<std::optional<core::SensorChange>, core::StoreError> latest() override;

  // ---- BatteryUseStore ----
  std::expected<core::BatteryUse, core::StoreError> batteryUse(core::Date from, core::Date to,
                                                               std::int64_t limit) override;
  std::expected<std::optional<core::Date>, core::StoreError> onBatterySince(core::Date at) override;

  // ---- AgentHistoryStore ----
  std::expected<void, core::StoreError> saveAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  std::expected<void, core::StoreError> mergeAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  std::expected<std::vector<core::AgentUsage>, core::StoreError> agentUsage(core::Date from, core::Date to) override;

  // ---- NoteStore: passed to `apps`, whose demonstration notes show on the charts ----
  std::expected<void, core::StoreError> save(const core::HistoryNote& note) override { return apps_->save(note); }
  std::expected<void, core::StoreError> remove(const core::UUID& id) override { return apps_->remove(id); }
  std::expected<std::vector<core::HistoryNote>, core::StoreError> notes(core::Date from, core::Date to) override {
    return apps_->notes(from, to);
  }

 private:
  std::vector<core::AppTotal> frontTimes(core::Date from, core::Date to, std::int64_t limit) const;
  // The first start of time in front: 30 days before the clock.
  core::Date firstFront() const;

  const std::shared_ptr<SimulatedHistoryStore> apps_;
  const core::Date now_;
  const core::LocalCalendar calendar_;
  const core::WallClock& clock_;
};

// One fixed sleep blocker: Music playing audio for the last half hour.
class SimulatedSleepBlockers final : public core::SleepBlockerSource {
 public:
  explicit SimulatedSleepBlockers(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::vector<core::SleepBlocker> blockers() override;

 private:
  const core::WallClock& clock_;
};

}  // namespace ombrelith::simulated
