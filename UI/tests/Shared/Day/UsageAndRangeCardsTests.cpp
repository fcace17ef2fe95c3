/*
 * Covers the loader that gathers a usage report from the history, alert and crash sources, and the
 * cards that show crashes and time in front. The loader tests fill a fake history, load for a
 * fixed moment and compare the figures, including what a failing or absent source leaves behind.
 * The card tests check grouping, the report file with its permissions, and how a live card follows
 * a change in what the desktop can tell.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Shared/History/HistoryRangeCards.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Day/UsageReportLoader.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "YourDayFakes.h"

namespace ombrelith::ui {
namespace usage_and_range_cards_tests {

using core::Metric;
using core::UsageReport;
using std::chrono::hours;
using std::chrono::seconds;

// Must stay above now, which is computed from it when the program starts.
const core::LocalCalendar utc("UTC");
const core::Date now = utc.date(2026, 3, 4, 12);

core::AppIdentity app(std::string id) { return {id, id, std::nullopt, id, core::AppIdentity::Kind::app}; }

// The smallest set of sources the loader runs with. The alert log and the crash reports stay
// unset, so a test that needs them assigns them afterwards.
DayStorySources sourcesOver(std::shared_ptr<core::HistoryStore> history, bool battery = true) {
  DayStorySources sources;
  sources.history = std::move(history);
  sources.hasBattery = battery;
  sources.versions = [] { return CrashFilter::VersionLookup{}; };
  return sources;
}

TEST(UsageReportLoader, FillsEveryFigureFromItsView) {
  auto history = std::make_shared<your_day_fakes::DayHistory>();
  history->inUse = 7200;
  history->front = {{app("a"), 10}, {app("b"), 5}};
  // Each point holds a time, an average and a maximum. The averages 20 and 40 give a mean of 30,
  // and the larger maximum gives the peak of 90.
  history->points[Metric::cpu] = {{now - hours(30), 20, 40}, {now - hours(2), 40, 90}};
  history->points[Metric::swapUsed] = {{now - hours(3), 1, 5e8}};
  std::vector<core::DayValue> eight;
  // Day i has the value i, from 0 seven days back to 7 today. Once the first day is dropped, the
  // list starts at 1, which the check on the front entry relies on.
  for (int i = 0; i < 8; ++i) eight.push_back({utc.startOfDay(now - hours(24 * (7 - i))), double(i), double(i)});
  history->daily[Metric::cpu] = eight;
  history->totals = {{Metric::diskWrite, 100}, {Metric::netIn, 10}, {Metric::netOut, 5}};
  // Eight equal apps of 10 add up to 80, so each holds 12.5 percent even though only six of them
  // are listed. A share of the listed six would come to about 16.7.
  for (int i = 0; i < 8; ++i) history->ranking[Metric::energyImpact].push_back({app(std::string(1, char('a' + i))), 10});
  // The later day has no health value, so the 91 of the day before it stands. The minutes of both
  // days add up: 30 + 15 = 45.
  history->battery = {{now - hours(48), 91, std::nullopt, 30}, {now - hours(24), std::nullopt, std::nullopt, 15}};
  auto alerts = std::make_shared<your_day_fakes::FixedAlerts>();
  core::Alert atStart;
  atStart.rule = core::AlertRule::highCPU;
  // Exactly seven days back, which is the first moment of the week and still inside it.
  atStart.firedAt = now - seconds(604'800);
  core::Alert early = atStart;
  early.firedAt -= seconds(1);
  alerts->alerts = {atStart, atStart, early};
  auto sources = sourcesOver(history);
  sources.alertLog = alerts;
  const auto report = UsageReportLoader::load(sources, UsageReport::Period::week, "Laptop", now, utc);
  EXPECT_EQ(report.start, now - seconds(604'800));
  EXPECT_EQ(report.activeSeconds, 7200);
  // The fake answers the same 7200 for whichever period it is asked about, so both figures agree.
  EXPECT_EQ(report.previousActiveSeconds, 7200);
  EXPECT_EQ(report.inFront.size(), 2u);
  EXPECT_EQ(report.averageCPU, 30);
  EXPECT_EQ(report.peakCPU, 90);
  ASSERT_TRUE(report.peak);
  EXPECT_EQ(report.peak->cpuPercent, 40);
  EXPECT_EQ(report.dailyCPU.size(), 7u);  // the partial first day is left out
  EXPECT_EQ(report.dailyCPU.front().average, 1);
  EXPECT_EQ(report.averageMemoryPressure, std::nullopt);
  // The point's maximum is used here, not its average of 1.
  EXPECT_EQ(report.peakSwapBytes, 5e8);
  EXPECT_EQ(report.writtenBytes, 100);
  EXPECT_EQ(report.networkBytes, 15);
  ASSERT_EQ(report.byEnergy.size(), 6u);
  EXPECT_DOUBLE_EQ(report.byEnergy.front().value, 12.5);  // a share of all eight
  EXPECT_EQ(report.batteryHealthPercent, 91);
  EXPECT_EQ(report.onBatterySeconds, 45 * 60);
  EXPECT_EQ(alerts->asked, 2000);
  // Alerts of one rule are merged into a single entry with a count.
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts.front().count, 2);  // the one a second early is not counted
  EXPECT_NE(std::find(history->calls.begin(), history->calls.end(), "power 8"), history->calls.end());
}

TEST(UsageReportLoader, MissingOrFailingViewsGiveEmptyFigures) {
  auto failing = std::make_shared<your_day_fakes::DayHistory>();
  failing->fails = true;
  const auto failed = UsageReportLoader::load(sourcesOver(failing), UsageReport::Period::month, std::nullopt, now, utc);
  // A failure leaves the current time in use at 0, but the earlier period without a value, so
  // nothing can be compared with a made-up zero.
  EXPECT_EQ(failed.activeSeconds, 0);
  EXPECT_EQ(failed.previousActiveSeconds, std::nullopt);
  EXPECT_EQ(failed.averageCPU, std::nullopt);
  EXPECT_FALSE(failed.peak);
  EXPECT_TRUE(failed.dailyCPU.empty());
  EXPECT_EQ(failed.batteryHealthPercent, std::nullopt);
  EXPECT_EQ(failed.onBatterySeconds, 0);  // a failing battery view answers 0
  // 2,592,000 seconds are 30 days: a month has a fixed length here and does not follow the
  // calendar.
  EXPECT_EQ(failed.start, now - seconds(2'592'000));

  auto noBattery = std::make_shared<your_day_fakes::DayHistory>();
  const auto plain = UsageReportLoader::load(sourcesOver(noBattery, false), UsageReport::Period::week, std::nullopt,
                                             now, utc);
  // Without a battery the figure is absent, not 0, and the loop below shows that the battery
  // history is not even asked.
  EXPECT_EQ(plain.onBatterySeconds, std::nullopt);
  EXPECT_EQ(plain.previousActiveSeconds, 0);  // an answer of 0 is kept
  for (const auto& call : noBattery->calls) EXPECT_FALSE(call.starts_with("battery"));

  // Crashes are narrowed before they are counted.
  auto crashes = std::make_shared<your_day_fakes::CountingCrashes>();
  // One report of the three counts: the second is a hang, and the third has no value in its fourth
  // field.
  crashes->list = {{"1", now - hours(1), "Editor", "app.ed", core::CrashReport::Kind::crash, "", std::nullopt},
                   {"2", now - hours(2), "Editor", "app.ed", core::CrashReport::Kind::hang, "", std::nullopt},
                   {"3", now - hours(3), "Viewer", std::nullopt, core::CrashReport::Kind::crash, "", std::nullopt}};
  auto sources = sourcesOver(noBattery);
  sources.crashReports = crashes;
  const auto counted = UsageReportLoader::load(sources, UsageReport::Period::week, std::nullopt, now, utc);
  EXPECT_EQ(counted.crashes, (std::vector<UsageReport::Count>{{"Editor", 1}}));
}

TEST(CrashesCard, GroupsCountsAndOrders) {
  using K = core::CrashReport::Kind;
  // Builds a report from its age in hours. The path is made from the id, so a test can tell which
  // report a group took its path from.
  const auto r = [](std::string id, double hoursAgo, std::string name, K kind) {
    return core::CrashReport{id, now - seconds(static_cast<long>(hoursAgo * 3600)), name, std::nullopt, kind,
                             "/r/" + id, std::nullopt};
  };
  // C has three reports, A and B two each. B's newest is one hour old and A's two hours, which
  // puts B ahead.
  const auto groups = CrashesCard::grouped({r("1", 1, "B", K::crash), r("2", 2, "A", K::hang), r("3", 3, "B", K::hang),
                                            r("4", 4, "A", K::crash), r("5", 5, "C", K::crash), r("6", 6, "C", K::crash),
                                            r("7", 7, "C", K::crash)});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "C");  // three reports first
  EXPECT_EQ(groups[1].name, "B");  // then the more recent of two
  // The group keeps the path of its newest report, not that of the older one, 3.
  EXPECT_EQ(groups[1].path, "/r/1");
  EXPECT_EQ(CrashesCard::countsText(groups[1].crashes, groups[1].hangs), "Crashes: 1 \u00b7 Hangs: 1");
  EXPECT_EQ(CrashesCard::countsText(0, 1), "Hangs: 1");
  EXPECT_EQ(rangeKey(core::HistoryRange::d30, 3), "d30-3");
}

TEST(CrashesCard, WritesAPrivateTextReport) {
  ombrelith::testing::TestFolder root;
  // The id holds slashes and a parent step. Used unchanged as a file name, it would point outside
  // the reports folder.
  const core::CrashReport crash{"coredump:b/../x:12:99", now, "Editor", "app.ed", core::CrashReport::Kind::crash,
                                "/var/lib/systemd/coredump/core.x.zst", "2.1"};
  // The reports folder does not exist yet; writing creates it as well, and its mode is checked
  // below.
  const auto file = CrashesCard::writeReport(crash, {{"COREDUMP_SIGNAL_NAME", "SIGSEGV"}}, root / "reports");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->parent_path(), root / "reports");  // the id cannot lead elsewhere
  // The word struct is required, because the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(::stat(file->c_str(), &info), 0);
  // The mask removes the file-type bits that stat reports with the permissions. What is left lets
  // only the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((root / "reports").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const auto text = ombrelith::testing::TestFolder::read(*file);
  EXPECT_NE(text.find("Editor quit unexpectedly"), std::string::npos);
  EXPECT_NE(text.find("COREDUMP_SIGNAL_NAME=SIGSEGV"), std::string::npos);
}

// Where the desktop tells no app which window is in front (GNOME on
// Wayland), the card says so instead of "Nothing yet", and keeps showing what
// was recorded before.
TEST(TimeInFrontCard, SaysWhereTheDesktopTellsNoFrontmostApp) {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  auto metrics = std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  // One object is passed twice below, because it fills two of the hub's roles.
  auto devServers = std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  auto history = std::make_shared<your_day_fakes::DayHistory>();
  AppServices hub{metrics,
                  history,
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  // Work runs on the spot, so a refresh has its data when it returns, and only the event loop is
  // left to turn.
  hub.setRunner([](std::function<void()> work) { work(); });
  TimeInFrontCard card(history, core::HistoryRange::h24, hub.pageServices());
  // Lets queued events run, then reads every label under the card. findChildren also returns
  // hidden labels, so an old text has to be replaced or removed, not just hidden, for the negative
  // checks to pass.
  const auto texts = [&] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::vector<std::string> shown;
    for (const auto* label : card.findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
    return shown;
  };
  const auto says = [&](const std::string& text) {
    const auto shown = texts();
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  card.refresh();
  EXPECT_TRUE(says(TimeInFrontCard::headline(0, core::HistoryRange::h24)));
  EXPECT_FALSE(says(TimeInFrontCard::unrecordedText()));

  // There is no refresh after this call: the card has to react to the change by itself.
  hub.pageServices().setDesktopTellsFrontmost(false);
  EXPECT_TRUE(says(TimeInFrontCard::unrecordedText()));
  EXPECT_FALSE(says(TimeInFrontCard::headline(0, core::HistoryRange::h24))) << "no \"Nothing yet\"";
  hub.pageServices().setDesktopTellsFrontmost(true);
  EXPECT_FALSE(says(TimeInFrontCard::unrecordedText()));
}

TEST(TimeInFrontCard, HeadlineAndShares) {
  EXPECT_EQ(TimeInFrontCard::headline(30, core::HistoryRange::h24), "In use for 1m \u00b7 24 h");
  EXPECT_EQ(TimeInFrontCard::headline(0, core::HistoryRange::h24),
            "Ombrelith notes which app is in front while you use your computer. Nothing yet.");
  const std::vector<core::AppTotal> apps{{app("a"), 100}, {app("b"), 25}};
  // A share is measured against the largest entry, not the sum: 100 of 100 is 1 and 25 of 100 is
  // 0.25.
  EXPECT_DOUBLE_EQ(TimeInFrontCard::share(apps, 0), 1);
  EXPECT_DOUBLE_EQ(TimeInFrontCard::share(apps, 1), 0.25);
  // The largest value is 0 here, so the share must be 0 and not the result of dividing by zero.
  EXPECT_DOUBLE_EQ(TimeInFrontCard::share({{app("a"), 0}}, 0), 0);
}

}  // namespace usage_and_range_cards_tests
}  // namespace ombrelith::ui
