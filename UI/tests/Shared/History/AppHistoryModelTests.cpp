/*
 * Checks how one app's history is gathered from several stores, and which gathered result the
 * model keeps when loads overlap. The first group of tests fills in-memory stores through a shared
 * fixture, gathers at a fixed moment and compares the figures with hand-worked ones. The stores
 * mostly ignore the range or limit they are given and just note it, so filtering seen in a result
 * was done by the gathering code. The second group queues the model's work and finishes it in a
 * chosen order, which makes late and outdated results repeatable.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>
#include <map>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Shared/History/AppHistoryModel.h"

namespace ombrelith::ui {
namespace app_history_model_tests {

using core::Date;
using core::Metric;
using core::SeriesPoint;

// No locale is given here, so the test of the weekly grid asks the calendar for its first weekday
// and does not assume one.
const core::LocalCalendar berlin("Europe/Berlin");
// Noon on the Monday after summer time began (29 March 2026, 02:00 → 03:00).
const Date now = berlin.date(2026, 3, 30, 12);

// The first and third values are the same text, so launches recorded under the id and crash
// reports filed under the bundle id both lead to this app.
const core::AppIdentity editor{"org.example.Editor", "Editor", "org.example.Editor", "/x.desktop",
                               core::AppIdentity::Kind::app};

// The fixture hands this object over once, as the history, and the time in front and the launches
// come from it too. It therefore has to implement those stores itself.
class FakeHistory : public core::HistoryStore,
                    public ombrelith::testing::EmptyDailyHistory,
                    public core::FocusStore,
                    public core::AppLaunchStore {
 public:
  // HistoryStore: nothing the sheet reads.
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                   core::HistoryRange) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}

  using EmptyDailyHistory::total;
  std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric metric, const std::optional<std::string>&,
                                                                   Date from, Date to) override {
    // Noted before the failure check, one entry per call, so `asked.back()` is the range of the
    // most recent series read. The points are returned unfiltered, so a test has to place them
    // inside the span it gathers.
    asked.emplace_back(from, to);
    if (fails) return std::unexpected(core::StoreError{});
    return points[metric];
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric metric, Date, Date, int limit) override {
    // The limit is kept for the test to check but not applied, and the two dates are ignored.
    topLimit = limit;
    return today[metric];
  }

  std::expected<void, core::StoreError> saveSpan(const core::AppIdentity&, Date, Date) override { return {}; }
  std::expected<std::vector<core::AppTotal>, core::StoreError> timeByApp(Date, Date, std::int64_t limit) override {
    frontLimit = limit;
    return front;
  }
  std::expected<double, core::StoreError> totalTime(Date, Date) override { return 0.0; }
  std::expected<std::optional<Date>, core::StoreError> firstStart() override { return std::nullopt; }
  std::expected<std::map<std::string, Date>, core::StoreError> lastFrontByApp() override {
    return std::map<std::string, Date>{};
  }
  std::expected<std::vector<core::FocusStretch>, core::StoreError> spans(Date, Date) override {
    return std::vector<core::FocusStretch>{};
  }

  std::expected<void, core::StoreError> saveLaunch(const core::AppLaunch&) override { return {}; }
  // Returns old launches too, whatever the range, so leaving them out is up to the code that
  // asked.
  std::expected<std::vector<core::AppLaunch>, core::StoreError> launches(Date, Date) override { return launchList; }

  std::map<Metric, std::vector<SeriesPoint>> points;
  std::map<Metric, std::vector<core::AppTotal>> today;
  std::vector<core::AppTotal> front;
  std::vector<core::AppLaunch> launchList;
  std::vector<std::pair<Date, Date>> asked;
  int topLimit = 0;
  std::int64_t frontLimit = 0;
  // Affects only the dated series read; rankings, time in front and launches still answer.
  bool fails = false;
};

class FakeAlerts : public core::AlertStateStore {
 public:
  std::expected<core::AlertState, core::StoreError> loadState() override { return core::AlertState{}; }
  std::expected<void, core::StoreError> saveState(const core::AlertState&) override { return {}; }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t limit) override {
    // The limit is recorded only; a list longer than it would come back whole.
    asked = limit;
    return alerts;
  }
  std::expected<void, core::StoreError> recordAlert(const core::Alert&) override { return {}; }
  std::vector<core::Alert> alerts;
  std::int64_t asked = 0;
};

// Ignores the start date. The reports built in the crash test set no time at all, so these tests
// say nothing about a cut-off by date.
class FakeCrashes : public core::CrashReportSource {
 public:
  std::vector<core::CrashReport> reports(Date) override { return list; }
  std::vector<core::CrashReport> list;
};

// Counts elapsed seconds, not clock time. Across the change to summer time the two differ: 36
// hours before Monday noon is 23:00 on Saturday the 28th, not midnight.
Date hoursBefore(double hours) { return core::dateFromReference(core::referenceSeconds(now) - hours * 3600); }
SeriesPoint point(Date at, double average, double maximum) { return {at, average, maximum}; }

// The stores are shared pointers, so a test can change their contents after sources() was called
// and the next gathering sees the change.
struct Fixture {
  std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
  std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
  std::shared_ptr<FakeCrashes> crashes = std::make_shared<FakeCrashes>();
  // The optional callbacks stay empty here; a test that needs `installedVersion` or `usual` sets
  // it on the returned copy.
  AppHistoryModel::Sources sources() const { return {history, crashes, alerts, {}, {}}; }
  AppHistoryModel::Loaded gather(AppHistoryModel::Span span = AppHistoryModel::Span::month) const {
    return AppHistoryModel::gather(editor, span, sources(), now, berlin);
  }
};

TEST(AppHistoryLoad, MergesNetworkInAndOutAtTheIncomingTimesOnly) {
  Fixture f;
  f.history->points[Metric::netIn] = {point(hoursBefore(5), 100, 200), point(hoursBefore(3), 10, 20)};
  f.history->points[Metric::netOut] = {point(hoursBefore(5), 1, 2), point(hoursBefore(4), 7, 7)};
  const auto loaded = f.gather(AppHistoryModel::Span::week);
  // The two series meet at five hours ago, giving 100 + 1 and 200 + 2. The incoming point at three
  // hours ago has no partner and keeps its 10, and the outgoing point at four hours ago is
  // dropped, so two points remain, not three.
  ASSERT_EQ(loaded.network.size(), 2u);
  EXPECT_EQ(loaded.network[0].average, 101);
  EXPECT_EQ(loaded.network[0].maximum, 202);
  EXPECT_EQ(loaded.network[1].average, 10);
}

TEST(AppHistoryLoad, BucketsByHourForAWeekAndByLocalDayOtherwiseAcrossTheClockChange) {
  Fixture f;
  // 28 March 23:30, 29 March 00:10 and 00:40, 29 March 23:50 local: the 29th
  // has only 23 hours.
  f.history->points[Metric::cpu] = {
      point(berlin.date(2026, 3, 28, 23, 30), 2, 2), point(berlin.date(2026, 3, 29, 0, 10), 4, 5),
      point(berlin.date(2026, 3, 29, 0, 40), 6, 9), point(berlin.date(2026, 3, 29, 23, 50), 8, 8)};
  const auto week = f.gather(AppHistoryModel::Span::week);
  // Hourly, 00:10 and 00:40 share the bucket that starts at midnight: average (4 + 6) / 2 = 5,
  // maximum 9. The points at 23:30 on the 28th and 23:50 on the 29th have buckets of their own,
  // which makes three.
  ASSERT_EQ(week.cpu.size(), 3u);
  EXPECT_EQ(week.cpu[1].at, berlin.date(2026, 3, 29, 0));
  EXPECT_EQ(week.cpu[1].average, 5);
  EXPECT_EQ(week.cpu[1].maximum, 9);
  // Gathered after the week, so the last range noted in the store belongs to the 30-day span.
  const auto month = f.gather(AppHistoryModel::Span::month);
  ASSERT_EQ(month.cpu.size(), 2u);
  EXPECT_EQ(month.cpu[1].at, berlin.date(2026, 3, 29));
  // The three points of the 29th share one day: (4 + 6 + 8) / 3 = 6. The point at 23:30 the
  // evening before stays in the bucket of the 28th.
  EXPECT_EQ(month.cpu[1].average, 6);
  // The look-back is an exact number of seconds before now.
  EXPECT_EQ(f.history->asked.back().first, hoursBefore(30 * 24));
  EXPECT_EQ(f.history->asked.back().second, now);
}

TEST(AppHistoryLoad, SummariesAndTheGridComeFromTheRawPoints) {
  Fixture f;
  const auto empty = f.gather();
  EXPECT_FALSE(empty.cpuSummary);
  // The grid has its full 7 by 24 shape even without data, so it can be indexed unchecked. A cell
  // without points is empty, which is different from a cell whose average is 0.
  ASSERT_EQ(empty.rhythm.size(), 7u);
  for (const auto& row : empty.rhythm) {
    ASSERT_EQ(row.size(), 24u);
    for (const auto& cell : row) EXPECT_FALSE(cell);
  }
  // Three points one day, one the next: the raw mean is 13 / 4, not the
  // mean of the two days.
  f.history->points[Metric::cpu] = {point(berlin.date(2026, 3, 23, 9), 1, 1), point(berlin.date(2026, 3, 23, 10), 1, 1),
                                    point(berlin.date(2026, 3, 23, 11), 1, 3),
                                    point(berlin.date(2026, 3, 24, 9), 10, 12)};
  const auto loaded = f.gather();
  ASSERT_TRUE(loaded.cpuSummary);
  // Averaging the two days first, 1 and 10, would give 5.5.
  EXPECT_DOUBLE_EQ(loaded.cpuSummary->average, 3.25);
  // The peak is taken from the points' maxima; the highest average is only 10.
  EXPECT_EQ(loaded.cpuSummary->peak, 12);
  // Monday 23 March, 09:00: Germany's weeks start on Monday... under the
  // calendar's own first weekday.
  const int mondayRow = (2 - berlin.firstWeekday() + 7) % 7;
  // The row formula counts Monday as 2: a first weekday of 2 puts it in row 0, a first weekday of
  // 1 in row 1. Adding 7 keeps the remainder from going negative when the week starts later than
  // Monday. The column is the local hour.
  EXPECT_EQ(loaded.rhythm[mondayRow][9], 1);
}

TEST(AppHistoryLoad, CountsAlertsOfTheAppSinceThePeriodStartAmongThe2000Newest) {
  Fixture f;
  const auto alert = [](const core::AppIdentity& app, Date at) {
    core::Alert a;
    a.app = app;
    a.firedAt = at;
    return a;
  };
  // Alerts 1 hour and 29 days old fall inside the 30 days and count. The one from 31 days ago is
  // too old, and the last belongs to the system, not the editor.
  f.alerts->alerts = {alert(editor, hoursBefore(1)), alert(editor, hoursBefore(24 * 29)),
                      alert(editor, hoursBefore(24 * 31)), alert(core::AppIdentity::system(), hoursBefore(2))};
  const auto loaded = f.gather();
  EXPECT_EQ(f.alerts->asked, 2000);
  EXPECT_EQ(loaded.alerts, 2);
  EXPECT_EQ(f.history->frontLimit, 500);
}

TEST(AppHistoryLoad, CountsCrashesByBundleIdAndByNameOnlyWhereAnIdIsMissing) {
  Fixture f;
  // Kind and version have defaults so that an entry in the list spells out only what sets it
  // apart.
  const auto report = [](std::string name, std::optional<std::string> bundle,
                         core::CrashReport::Kind kind = core::CrashReport::Kind::crash,
                         std::optional<std::string> version = std::nullopt) {
    core::CrashReport r;
    r.appName = std::move(name);
    r.bundleID = std::move(bundle);
    r.kind = kind;
    r.appVersion = std::move(version);
    return r;
  };
  f.crashes->list = {
      report("Editor", "org.example.Editor"),
      report("Editor Renamed", "org.example.Editor"),  // same id, other name: counted
      report("Editor", "com.other.Editor"),            // another app of the same name: not
      report("Editor", "org.example.Editor", core::CrashReport::Kind::hang),
      report("Editor", "org.example.Editor", core::CrashReport::Kind::crash, "1.0"),  // an older version
      report("Editor", std::nullopt),
  };
  auto sources = f.sources();
  // Answers 2.0 for any id, which is what makes the report with version 1.0 one from an older
  // version.
  sources.installedVersion = [](const std::string&) { return std::optional<std::string>("2.0"); };
  EXPECT_EQ(AppHistoryModel::gather(editor, AppHistoryModel::Span::month, sources, now, berlin).crashes, 2);
  // An app without a bundle id is matched by name, whichever app crashed.
  auto bare = editor;
  bare.bundleID.reset();
  EXPECT_EQ(AppHistoryModel::gather(bare, AppHistoryModel::Span::month, sources, now, berlin).crashes, 2);
}

TEST(AppHistoryLoad, UsualDayEntriesForTheMetricsWithAUsualFigure) {
  Fixture f;
  // The system entry comes first with a larger value, so taking the top entry would give 50; the
  // editor has to be looked up to get 12.
  f.history->today[Metric::cpu] = {{core::AppIdentity::system(), 50}, {editor, 12}};
  auto sources = f.sources();
  sources.usual = [](const std::string&, Metric metric) -> std::optional<double> {
    // A metric without a usual figure gets no entry at all, so memory is missing from the result
    // and energy follows directly after CPU.
    if (metric == Metric::memory) return std::nullopt;
    return metric == Metric::cpu ? 4.0 : 150.0;
  };
  const auto loaded = AppHistoryModel::gather(editor, AppHistoryModel::Span::week, sources, now, berlin);
  ASSERT_EQ(loaded.usual.size(), 2u);
  EXPECT_EQ(loaded.usual[0].metric, Metric::cpu);
  EXPECT_EQ(loaded.usual[0].today, 12);
  EXPECT_EQ(loaded.usual[0].usual, 4);
  EXPECT_EQ(loaded.usual[1].metric, Metric::energy);
  EXPECT_EQ(loaded.usual[1].today, 0);  // not among today's 200
  EXPECT_EQ(f.history->topLimit, 200);
}

TEST(AppHistoryLoad, NeedsThreeRecentLaunchesForALaunchTime) {
  Fixture f;
  const auto launch = [](double hoursAgo, double seconds) {
    return core::AppLaunch{hoursBefore(hoursAgo), editor.id, editor.name, seconds};
  };
  // Four launches of 9 seconds lie 20 days or more back, and only two are recent. Six launches in
  // total are thus not enough: the old ones don't count towards the three.
  f.history->launchList = {launch(24 * 20, 9), launch(24 * 21, 9), launch(24 * 22, 9),
                           launch(24 * 23, 9), launch(5, 2),       launch(6, 4)};
  EXPECT_FALSE(f.gather().launch);
  f.history->launchList.push_back(launch(7, 3));
  // The recent launches took 2, 4 and 3 seconds, whose mean and median are both 3. Had the four
  // old ones been included, the median would be 9 and the mean about 6.4.
  EXPECT_EQ(f.gather().launch, 3);
}

TEST(AppHistoryLoad, FailingStoresGiveAnEmptyButCompleteRecord) {
  Fixture f;
  // Only the series reads fail, so the time in front set next must still arrive: one failed read
  // doesn't discard the others.
  f.history->fails = true;
  f.history->front = {{editor, 3600}};
  const auto loaded = f.gather();
  EXPECT_TRUE(loaded.cpu.empty() && loaded.network.empty());
  EXPECT_EQ(loaded.frontSeconds, 3600);
  // With no stores at all, gathering still returns a record, with zero time in front.
  EXPECT_EQ(AppHistoryModel::gather(editor, AppHistoryModel::Span::week, {}, now, berlin).frontSeconds, 0);
}

// ---- The model ------------------------------------------------------------------------

struct DeferredRunner {
  std::deque<std::function<void()>> tasks;
  AppHistoryModel::Runner runner() {
    // Captures this object by pointer, so it must outlive any model or function that still holds
    // the runner.
    return [this](std::function<void()> work) { tasks.push_back(std::move(work)); };
  }
  void runAt(std::size_t at) {
    // Taken out of the queue before it runs, so the indices of the remaining tasks are already
    // shifted and a task may queue another.
    auto task = std::move(tasks[at]);
    tasks.erase(tasks.begin() + static_cast<long>(at));
    task();
    // Handles events waiting on this thread, so a result delivered through the Qt event queue has
    // arrived before the test's next check.
    QCoreApplication::processEvents();
  }
};

TEST(AppHistoryModelState, ShowsAnAppAndKeepsOnlyTheNewestLoadForWhatIsShown) {
  Fixture f;
  f.history->points[Metric::cpu] = {point(hoursBefore(3), 5, 5)};
  AppHistoryModel model;
  EXPECT_EQ(model.span(), AppHistoryModel::Span::month);
  DeferredRunner runner;
  model.load(f.sources(), runner.runner(), now, berlin);
  EXPECT_TRUE(runner.tasks.empty());  // no app: nothing happens

  model.show(editor);
  EXPECT_TRUE(model.isPresented());
  model.load(f.sources(), runner.runner(), now, berlin);
  // Another app shown while the load runs: its result is dropped.
  auto other = editor;
  other.id = "other";
  model.show(other);
  // This load was started for the editor while `other` is now shown, so the model must stay
  // without figures.
  runner.runAt(0);
  EXPECT_FALSE(model.loaded());

  // The period changes while a load runs; the older load finishing last
  // never replaces the newer figures.
  model.load(f.sources(), runner.runner(), now, berlin);
  model.setSpan(AppHistoryModel::Span::quarter);
  model.load(f.sources(), runner.runner(), now, berlin);
  // Index 0 is the 30-day load and index 1 the 90-day load. Finishing the newer one first moves
  // the older one to index 0, where it is run below.
  runner.runAt(1);
  ASSERT_TRUE(model.loaded());
  // A copy, because the comparison after the older load must not look at the model's own, possibly
  // replaced, value.
  const auto stored = *model.loaded();
  // With the points gone, an older load that reads them only now finds no CPU data, so the
  // equality check would fail if its result were kept.
  f.history->points[Metric::cpu].clear();
  runner.runAt(0);
  EXPECT_EQ(model.loaded(), stored);

  // A change of span keeps the figures until the new ones arrive; showing
  // an app clears them.
  model.setSpan(AppHistoryModel::Span::week);
  EXPECT_TRUE(model.loaded());
  model.show(other);
  EXPECT_FALSE(model.loaded());
  // show() drops the figures but not the chosen span, so the next app opens with the period last
  // picked.
  EXPECT_EQ(model.span(), AppHistoryModel::Span::week);
}

TEST(AppHistoryModelState, SpansReadFromTheirRawValuesOnly) {
  EXPECT_EQ(AppHistoryModel::span(7), AppHistoryModel::Span::week);
  EXPECT_EQ(AppHistoryModel::span(90), AppHistoryModel::Span::quarter);
  // A number of days that matches no span gives an empty result, not the nearest span.
  EXPECT_FALSE(AppHistoryModel::span(14));
  EXPECT_EQ(AppHistoryModel::label(AppHistoryModel::Span::month), "30 days");
  // The length is in seconds: 90 days × 86,400 = 7,776,000.
  EXPECT_EQ(AppHistoryModel::length(AppHistoryModel::Span::quarter), 7'776'000);
}

}  // namespace app_history_model_tests
}  // namespace ombrelith::ui
