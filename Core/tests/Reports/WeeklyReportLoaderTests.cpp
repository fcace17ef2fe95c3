#include <gtest/gtest.h>

#include <map>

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

}  // namespace weekly_report_loader_tests
}  // namespace ombrelith::core
