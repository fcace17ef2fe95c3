#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/WeeklyReport.h"

namespace ombrelith::core {
namespace weekly_report_loader_tests {

const LocalCalendar loaderUTC("UTC");

// Monday 2 March 2026 to Sunday 8 March, ending at midnight.
Date loaderAt(int day, int hour, int second = 0) {
  return loaderUTC.date(2026, 3, day, hour, 0) + std::chrono::seconds(second);
}
const Date loaderEnd = loaderAt(9, 0);

template <class T>
using LoaderResult = std::expected<T, StoreError>;

LoaderResult<double> loaderFailure() { return std::unexpected(StoreError{}); }

// Only the plain history: every optional capability is missing.
class PlainLoaderHistory : public HistoryStore {
 public:
  LoaderResult<void> record(const Snapshot&) override { return {}; }
  LoaderResult<std::vector<SeriesPoint>> series(Metric, const std::optional<std::string>&, HistoryRange) override {
    if (failsSeries) return std::unexpected(StoreError{});
    SeriesPoint low, high, lowAgain;
    low.average = 20;
    high.average = 90;
    lowAgain.average = 15;
    return std::vector<SeriesPoint>{low, high, lowAgain};  // one charge
  }
  LoaderResult<std::vector<AppTotal>> topApps(Metric, HistoryRange, std::int64_t) override { return {}; }
  LoaderResult<std::vector<AppTotal>> topAppsBefore(Metric, HistoryRange, std::int64_t) override { return {}; }
  LoaderResult<double> total(Metric, HistoryRange) override { return 0.0; }
  LoaderResult<void> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  LoaderResult<void> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
  bool failsSeries = false;
};

// Time in front per day start, daily CPU, agent rows, and failures on demand.
class LoaderHistory final : public PlainLoaderHistory,
                            public FocusStore,
                            public DailyHistoryStore,
                            public AgentHistoryStore,
                            public PowerEventStore {
 public:
  std::map<Date, double> frontByDay;
  std::optional<Date> first;
  std::vector<DayValue> cpu;
  std::vector<AgentUsage> agents;
  bool failsWeekBefore = false;

  LoaderResult<void> saveSpan(const AppIdentity&, Date, Date) override { return {}; }
  LoaderResult<std::vector<AppTotal>> timeByApp(Date, Date, std::int64_t limit) override {
    std::vector<AppTotal> apps(6);
    for (std::size_t i = 0; i < apps.size(); ++i) apps[i].app.id = "app" + std::to_string(i);
    apps.resize(static_cast<std::size_t>(limit));
    return apps;
  }
  LoaderResult<double> totalTime(Date from, Date to) override {
    if (to <= loaderAt(2, 0)) return failsWeekBefore ? loaderFailure() : LoaderResult<double>(0.0);
    double sum = 0;
    for (const auto& [day, seconds] : frontByDay)
      if (day >= from && day < to) sum += seconds;
    return sum;
  }
  LoaderResult<std::optional<Date>> firstStart() override { return first; }
  LoaderResult<std::map<std::string, Date>> lastFrontByApp() override { return {}; }
  LoaderResult<std::vector<FocusStretch>> spans(Date, Date) override { return {}; }

  LoaderResult<std::vector<DayValue>> dailyValues(Metric, int) override { return cpu; }
  LoaderResult<std::vector<SeriesPoint>> series(Metric metric, const std::optional<std::string>& app,
                                                HistoryRange range) override {
    return PlainLoaderHistory::series(metric, app, range);
  }
  LoaderResult<std::vector<SeriesPoint>> series(Metric, const std::optional<std::string>&, Date, Date) override {
    return {};
  }
  LoaderResult<std::vector<AppTotal>> topApps(Metric, HistoryRange, std::int64_t) override { return {}; }
  LoaderResult<std::vector<AppTotal>> topApps(Metric, Date, Date, int) override { return {}; }
  LoaderResult<std::vector<AppTotal>> appTotals(const std::vector<Metric>&, Date, Date, int) override { return {}; }
  LoaderResult<double> total(Metric, HistoryRange) override { return 0.0; }
  LoaderResult<double> total(const std::vector<Metric>& metrics, Date, Date) override {
    return metrics.size() == 2 ? 2'000.0 : 500.0;  // data both ways; disk writes
  }
  LoaderResult<std::optional<Date>> firstRecorded() override { return std::nullopt; }

  LoaderResult<void> saveAgentUsage(const std::vector<AgentUsage>&) override { return {}; }
  LoaderResult<void> mergeAgentUsage(const std::vector<AgentUsage>&) override { return {}; }
  LoaderResult<std::vector<AgentUsage>> agentUsage(Date, Date) override { return agents; }

  LoaderResult<void> savePowerEvent(const PowerEvent&) override { return {}; }
  LoaderResult<std::vector<PowerEvent>> powerEvents(std::int64_t) override { return std::unexpected(StoreError{}); }
};

WeeklyReportLoader::Sources loaderSources(bool hasBattery) {
  WeeklyReportLoader::Sources sources;
  sources.hasBattery = hasBattery;
  sources.crashReports = [](Date since) {
    CrashReport atStart, hang, older;
    atStart.at = since;
    atStart.bundleID = "org.example.Editor";
    atStart.appVersion = "2.0";
    hang = atStart;
    hang.kind = CrashReport::Kind::hang;
    older = atStart;
    older.appVersion = "1.0";  // a version no longer installed
    return std::vector<CrashReport>{atStart, hang, older};
  };
  sources.installedVersion = [](const std::string&) { return std::optional<std::string>("2.0"); };
  return sources;
}

TEST(WeeklyReportLoader, APlainHistoryGivesNeutralValuesButCrashesAndChargesStillCount) {
  PlainLoaderHistory history;
  auto report = WeeklyReportLoader::load(history, loaderSources(true), loaderEnd, loaderUTC);
  EXPECT_EQ(report.start, loaderAt(2, 0));
  EXPECT_EQ(report.end, loaderEnd);
  EXPECT_EQ(report.activeSeconds, 0);
  EXPECT_EQ(report.previousActiveSeconds, std::nullopt);
  EXPECT_TRUE(report.topApps.empty());
  ASSERT_EQ(report.activeByDay.size(), 7u);
  for (const auto& day : report.activeByDay) EXPECT_EQ(day.seconds, 0);
  EXPECT_EQ(report.busiestDay, std::nullopt);
  EXPECT_EQ(report.agentSeconds, std::nullopt);
  EXPECT_EQ(report.crashes, 1);  // at the start counts; the hang and the old version do not
  EXPECT_EQ(report.charges, 1);

  history.failsSeries = true;
  EXPECT_EQ(WeeklyReportLoader::load(history, loaderSources(true), loaderEnd, loaderUTC).charges, 0);
  EXPECT_EQ(WeeklyReportLoader::load(history, loaderSources(false), loaderEnd, loaderUTC).charges, std::nullopt);
}

TEST(WeeklyReportLoader, FillsTheWeekFromEachCapability) {
  LoaderHistory history;
  history.frontByDay = {{loaderAt(3, 0), 7'200}, {loaderAt(5, 0), 7'200}, {loaderAt(6, 0), 3'600}};
  history.first = loaderAt(2, 1);  // exactly an hour in: the week counts as fully recorded
  history.failsWeekBefore = true;
  auto report = WeeklyReportLoader::load(history, loaderSources(false), loaderEnd, loaderUTC);
  EXPECT_EQ(report.activeSeconds, 18'000);
  EXPECT_EQ(report.previousActiveSeconds, std::nullopt);  // only that query failed
  EXPECT_EQ(report.topApps.size(), 5u);
  EXPECT_EQ(report.dataBytes, 2'000);
  EXPECT_EQ(report.writtenBytes, 500);
  EXPECT_EQ(report.activeByDay[1].seconds, 7'200);
  EXPECT_EQ(report.busiestDay, loaderAt(3, 0));  // two equal days: the earlier
  EXPECT_EQ(report.recordingSince, std::nullopt);
  EXPECT_EQ(report.averageSleepSeconds, std::nullopt);  // the power events could not be read
  EXPECT_EQ(report.agentSeconds, std::nullopt);         // no rows is none, not 0

  history.first = loaderAt(2, 1, 1);
  history.failsWeekBefore = false;
  report = WeeklyReportLoader::load(history, loaderSources(false), loaderEnd, loaderUTC);
  EXPECT_EQ(report.recordingSince, loaderAt(2, 1, 1));
  EXPECT_EQ(report.previousActiveSeconds, 0);  // nothing recorded before is 0

  // No time in front at all: the busiest day is the one with the most CPU.
  history.frontByDay.clear();
  history.cpu = {{loaderAt(4, 0), 30, 80}, {loaderAt(7, 0), 55, 60}, {loaderAt(8, 0), 55, 99}};
  report = WeeklyReportLoader::load(history, loaderSources(false), loaderEnd, loaderUTC);
  EXPECT_EQ(report.busiestDay, loaderAt(7, 0));
}


// A whole week of every capability over a store whose present is `now`:
// each query can be made to fail by name, and the dated queries answer only
// what lies in their span, so a week read late shows which days it took.
class WindowHistory final : public PlainLoaderHistory,
                            public FocusStore,
                            public DailyHistoryStore,
                            public AgentHistoryStore,
                            public PowerEventStore {
 public:
  Date now = loaderEnd;
  std::set<std::string> failing;
  std::vector<PowerEvent> events;
  std::vector<DayValue> cpu;
  std::vector<SeriesPoint> battery;
  std::vector<AgentUsage> agents;

  template <class T>
  LoaderResult<T> answer(const std::string& query, T value) {
    if (failing.contains(query)) return std::unexpected(StoreError{});
    return value;
  }

  LoaderResult<void> saveSpan(const AppIdentity&, Date, Date) override { return {}; }
  LoaderResult<std::vector<AppTotal>> timeByApp(Date, Date, std::int64_t) override {
    AppTotal editor;
    editor.app.id = "editor";
    editor.value = 3'600;
    return answer("topApps", std::vector<AppTotal>{editor});
  }
  // An hour in front on every day from 2 March on; the week before holds two.
  LoaderResult<double> totalTime(Date from, Date to) override {
    if (to <= loaderAt(2, 0)) return answer("weekBefore", 7'200.0);
    const bool wholeWeek = referenceSeconds(to) - referenceSeconds(from) > secondsPerDay;
    if (!wholeWeek && from == loaderAt(4, 0)) return answer("oneDay", 3'600.0);
    return answer(wholeWeek ? "week" : "day",
                  wholeWeek ? 25'200.0 : std::min(3'600.0, referenceSeconds(to) - referenceSeconds(from)));
  }
  LoaderResult<std::optional<Date>> firstStart() override { return answer("firstStart", std::optional(loaderAt(1, 0))); }
  LoaderResult<std::map<std::string, Date>> lastFrontByApp() override { return {}; }
  LoaderResult<std::vector<FocusStretch>> spans(Date, Date) override { return {}; }

  LoaderResult<std::vector<DayValue>> dailyValues(Metric, int days) override {
    std::vector<DayValue> kept;
    for (const auto& value : cpu)
      if (referenceSeconds(value.day) + secondsPerDay > referenceSeconds(now) - days * secondsPerDay)
        kept.push_back(value);
    return answer("dailyCPU", kept);
  }
  LoaderResult<std::vector<SeriesPoint>> series(Metric metric, const std::optional<std::string>& app,
                                                HistoryRange range) override {
    return PlainLoaderHistory::series(metric, app, range);
  }
  LoaderResult<std::vector<SeriesPoint>> series(Metric, const std::optional<std::string>&, Date from,
                                                Date to) override {
    std::vector<SeriesPoint> kept;
    for (const auto& point : battery)
      if (point.at >= from && point.at < to) kept.push_back(point);
    return answer("battery", kept);
  }
  LoaderResult<std::vector<AppTotal>> topApps(Metric, HistoryRange, std::int64_t) override { return {}; }
  LoaderResult<std::vector<AppTotal>> topApps(Metric, Date, Date, int) override { return {}; }
  LoaderResult<std::vector<AppTotal>> appTotals(const std::vector<Metric>&, Date, Date, int) override { return {}; }
  LoaderResult<double> total(Metric, HistoryRange) override { return 0.0; }
  LoaderResult<double> total(const std::vector<Metric>& metrics, Date, Date) override {
    return metrics.size() == 2 ? answer("data", 2'000.0) : answer("disk", 500.0);
  }
  LoaderResult<std::optional<Date>> firstRecorded() override { return std::nullopt; }

  LoaderResult<void> saveAgentUsage(const std::vector<AgentUsage>&) override { return {}; }
  LoaderResult<void> mergeAgentUsage(const std::vector<AgentUsage>&) override { return {}; }
  LoaderResult<std::vector<AgentUsage>> agentUsage(Date, Date) override { return answer("agents", agents); }

  LoaderResult<void> savePowerEvent(const PowerEvent&) override { return {}; }
  LoaderResult<std::vector<PowerEvent>> powerEvents(std::int64_t days) override {
    return powerEvents(dateFromReference(referenceSeconds(now) - static_cast<double>(days) * secondsPerDay), now);
  }
  LoaderResult<std::vector<PowerEvent>> powerEvents(Date from, Date to) override {
    std::vector<PowerEvent> kept;
    for (const auto& event : events)
      if (event.at >= from && event.at < to) kept.push_back(event);
    return answer("power", kept);
  }
};

// Nights of eight hours (23:00 to 07:00) from the night into `first` up to
// the night into `last`.
std::vector<PowerEvent> loaderNights(int first, int last) {
  std::vector<PowerEvent> events;
  for (int day = first; day <= last; ++day) {
    events.push_back({loaderAt(day - 1, 23), PowerEvent::Kind::sleep, std::nullopt});
    events.push_back({loaderAt(day, 7), PowerEvent::Kind::wake, std::nullopt});
  }
  return events;
}

void fillWindowHistory(WindowHistory& history) {
  history.events = loaderNights(2, 8);
  history.cpu = {{loaderAt(1, 0), 90, 99}, {loaderAt(3, 0), 30, 50}, {loaderAt(6, 0), 40, 70}};
  history.battery = {{loaderAt(3, 8), 20, 20}, {loaderAt(3, 12), 80, 80}, {loaderAt(4, 8), 30, 30}};
  AgentUsage row;
  row.start = loaderAt(4, 10);
  row.agent = "Claude Code";
  row.project = "shop";
  row.minutes = 15;
  history.agents = {row};
}

WeeklyReportLoader::Sources windowSources(const WindowHistory& history) {
  auto sources = loaderSources(true);
  sources.now = [&history] { return history.now; };
  return sources;
}

// The failure table: each query failing on its own gives its field's neutral
// value and leaves every other field as it was.
TEST(WeeklyReportLoader, EachFailingQueryGivesItsNeutralValueAlone) {
  WindowHistory history;
  fillWindowHistory(history);
  const auto full = WeeklyReportLoader::load(history, windowSources(history), loaderEnd, loaderUTC);
  ASSERT_EQ(full.activeSeconds, 25'200);
  ASSERT_EQ(full.previousActiveSeconds, 7'200);
  ASSERT_EQ(full.topApps.size(), 1u);
  ASSERT_EQ(full.averageSleepSeconds, 28'800);
  ASSERT_EQ(full.dataBytes, 2'000);
  ASSERT_EQ(full.writtenBytes, 500);
  ASSERT_EQ(full.activeByDay[2].seconds, 3'600);
  ASSERT_EQ(full.agentSeconds, 900);
  ASSERT_EQ(full.charges, 1);
  ASSERT_EQ(full.recordingSince, std::nullopt);

  struct Case {
    std::string query;
    std::function<void(WeeklyReport&)> expect;  // turns the full report into the expected one
  };
  const std::vector<Case> cases{
      {"week", [](WeeklyReport& r) { r.activeSeconds = 0; }},
      {"weekBefore", [](WeeklyReport& r) { r.previousActiveSeconds.reset(); }},
      {"topApps", [](WeeklyReport& r) { r.topApps.clear(); }},
      {"power", [](WeeklyReport& r) { r.averageSleepSeconds.reset(); }},
      {"data", [](WeeklyReport& r) { r.dataBytes = 0; }},
      {"disk", [](WeeklyReport& r) { r.writtenBytes = 0; }},
      {"firstStart", [](WeeklyReport&) {}},  // none is what an early start gives too
      {"dailyCPU", [](WeeklyReport&) {}},    // only the fallback of a week without time in front
      {"oneDay", [](WeeklyReport& r) { r.activeByDay[2].seconds = 0; }},
      {"agents",
       [](WeeklyReport& r) {
         r.agentSeconds.reset();
         r.topAgent.reset();
       }},
      {"battery", [](WeeklyReport& r) { r.charges = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    history.failing = {c.query};
    auto expected = full;
    c.expect(expected);
    EXPECT_EQ(WeeklyReportLoader::load(history, windowSources(history), loaderEnd, loaderUTC), expected);
  }
}

// A week read two days after it ended takes its own nights, charges, daily
// CPU and crashes, not those of the days since.
TEST(WeeklyReportLoader, AWeekReadLateKeepsToItsOwnDays) {
  WindowHistory history;
  fillWindowHistory(history);
  history.now = loaderAt(11, 9);
  // A ten-hour night into the week's second day, eight-hour ones after it,
  // and after the week short nights, a charge, a busy CPU day and a crash.
  history.events = {{loaderAt(2, 22), PowerEvent::Kind::sleep, std::nullopt},
                    {loaderAt(3, 8), PowerEvent::Kind::wake, std::nullopt}};
  for (const auto& event : loaderNights(4, 8)) history.events.push_back(event);
  for (const int day : {9, 10, 11}) {
    history.events.push_back({loaderAt(day, 0) + std::chrono::minutes(30), PowerEvent::Kind::sleep, std::nullopt});
    history.events.push_back({loaderAt(day, 7), PowerEvent::Kind::wake, std::nullopt});
  }
  history.battery.push_back({loaderAt(10, 8), 10, 10});
  history.battery.push_back({loaderAt(10, 12), 95, 95});
  history.cpu.push_back({loaderAt(10, 0), 99, 99});
  auto sources = windowSources(history);
  sources.crashReports = [](Date since) {
    CrashReport inWeek, after;
    inWeek.at = since;
    inWeek.bundleID = "org.example.Editor";
    after = inWeek;
    after.at = loaderAt(10, 9);
    return std::vector<CrashReport>{inWeek, after};
  };

  auto report = WeeklyReportLoader::load(history, sources, loaderEnd, loaderUTC);
  EXPECT_EQ(report.averageSleepSeconds, 30'000);  // the long first night is still read
  EXPECT_EQ(report.charges, 1);
  EXPECT_EQ(report.crashes, 1);

  // Without time in front the busiest day falls back on the week's own CPU:
  // neither the day before the week nor the busy day after it.
  history.failing = {"week", "day", "oneDay"};
  report = WeeklyReportLoader::load(history, sources, loaderEnd, loaderUTC);
  EXPECT_EQ(report.busiestDay, loaderAt(6, 0));
}

// A week ending at noon: six whole days and the morning of the seventh.
TEST(WeeklyReportLoader, AWeekEndingAtNoonEndsWithAMorning) {
  WindowHistory history;
  history.now = loaderAt(8, 12);
  auto report = WeeklyReportLoader::load(history, windowSources(history), history.now, loaderUTC);
  ASSERT_EQ(report.activeByDay.size(), 7u);
  EXPECT_EQ(report.start, loaderAt(2, 0));
  EXPECT_EQ(report.activeByDay.back().day, loaderAt(8, 0));
  EXPECT_EQ(report.activeByDay.back().seconds, 3'600);  // the morning's hour of the fake's day
  report = WeeklyReportLoader::load(history, windowSources(history), loaderEnd, loaderUTC);
  EXPECT_EQ(report.start, loaderAt(2, 0));  // midnight closes the day before
}

// A week ending at noon begins at midnight six days before: seven days back
// from its end reach into the afternoon of the day before it, whose charge
// and busy CPU (the fixture's day 1) are none of the week's.
TEST(WeeklyReportLoader, AWeekEndingAtNoonTakesNothingFromTheDayBeforeItsStart) {
  WindowHistory history;
  fillWindowHistory(history);
  history.now = loaderAt(8, 12);
  history.battery.insert(history.battery.begin(), {{loaderAt(1, 13), 15, 15}, {loaderAt(1, 18), 90, 90}});
  history.failing = {"week", "day", "oneDay"};
  const auto report = WeeklyReportLoader::load(history, windowSources(history), history.now, loaderUTC);
  ASSERT_EQ(report.start, loaderAt(2, 0));
  EXPECT_EQ(report.busiestDay, loaderAt(6, 0));
  EXPECT_EQ(report.charges, 1);
}

}  // namespace weekly_report_loader_tests
}  // namespace ombrelith::core
