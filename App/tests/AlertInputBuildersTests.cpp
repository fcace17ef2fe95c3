/*
 * Checks the functions that turn raw history, software, crash and startup data into alert inputs.
 * Each test feeds small hand-made values and compares the result, mostly on both sides of a limit.
 * A fake store stands in for the history, and fixed UTC times keep the results free of the local
 * time zone and the current date. Only the startup test writes to disk, in a test folder.
 */
#include <gtest/gtest.h>

#include "App/AlertInputBuilders.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"

namespace ombrelith::app {
namespace alert_input_builders_tests {

// A history that answers whatever the test put in it, or fails.
class NightHistory final : public core::DailyHistoryStore, public core::PowerEventStore {
 public:
  // How many points series() returns, whatever metric or time range is asked for.
  std::size_t cpuPoints = 0;
  // Reset it to make powerEvents() fail; an empty list instead means a night with no sleep events.
  std::optional<std::vector<core::PowerEvent>> events = std::vector<core::PowerEvent>{};

  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(core::Metric, int) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&,
                                                                         core::Date from, core::Date) override {
    // All points carry the start of the range as their time, so a test can vary only how many
    // there are, not how they are spread.
    return std::vector<core::SeriesPoint>(cpuPoints, core::SeriesPoint{from, 50, 60});
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric, core::Date, core::Date,
                                                                       int) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>&, core::Date,
                                                                         core::Date, int) override {
    return {};
  }
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>&, core::Date, core::Date) override {
    return 0.0;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override { return std::nullopt; }
  std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent&) override { return {}; }
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t) override {
    // A read error, which the code under test must tell apart from an empty list.
    if (!events) return std::unexpected(core::StoreError{core::StoreError::Kind::database, 10, "disk I/O error"});
    return *events;
  }
};

const core::LocalCalendar& utc() {
  static const core::LocalCalendar calendar("UTC");
  return calendar;
}

// All times fall on one fixed day, 10 March 2026, so each test needs to give only the hour and
// minute.
core::Date atTime(int hour, int minute) { return utc().date(2026, 3, 10, hour, minute); }

// One sleep that begins at 2:00 and ends the given number of minutes later. With 60 the minute
// passed is 60, which the calendar has to carry over to 3:00.
std::vector<core::PowerEvent> sleptFor(int minutes) {
  return {{atTime(2, 0), core::PowerEvent::Kind::sleep, std::nullopt},
          {atTime(2, minutes), core::PowerEvent::Kind::wake, std::nullopt}};
}

// No value means no judgement, true means awake all night and false means it slept. The cases test
// each limit from both sides: 5:59 against 6:00, 7 points against 8, and 59 minutes of sleep
// against 60.
TEST(AwakeOvernight, JudgesOnlyMorningsWithNightActivity) {
  struct Case {
    const char* name;
    int hour, minute;
    std::size_t points;
    std::vector<core::PowerEvent> events;
    std::optional<bool> expected;
  };
  // The first two cases have enough points and no sleep, so only the hour can rule them out. The
  // fourth has a good hour but is one point short.
  const Case cases[] = {
      {"before the morning", 5, 59, 8, {}, std::nullopt}, {"at noon", 12, 0, 8, {}, std::nullopt},
      {"six o'clock, no sleep", 6, 0, 8, {}, true},       {"seven night points", 9, 0, 7, {}, std::nullopt},
      {"59 minutes asleep", 9, 0, 8, sleptFor(59), true}, {"an hour asleep", 9, 0, 8, sleptFor(60), false},
  };
  for (const auto& c : cases) {
    NightHistory history;
    history.cpuPoints = c.points;
    history.events = c.events;
    // The same object serves as both the daily history and the power events, so a case is fully
    // described by its own row.
    EXPECT_EQ(AlertInputBuilders::awakeOvernight(history, history, atTime(c.hour, c.minute), utc()), c.expected)
        << c.name;
  }
}

TEST(AwakeOvernight, UnreadableSleepEventsGiveNoFinding) {
  NightHistory history;
  // 40 points at 8:00 are well past the limits tested above, so only the failed read can explain
  // an empty answer. Reading the failure as "no sleep" would give true and a false alert.
  history.cpuPoints = 40;
  history.events.reset();
  EXPECT_EQ(AlertInputBuilders::awakeOvernight(history, history, atTime(8, 0), utc()), std::nullopt);
}

// Both limits come to two hours of recording. At 2:00 points are minutes, so 120 are needed; at
// 10:00 they are quarter hours, and 8 times 15 minutes is again 120.
TEST(RecordedEnoughToday, CountsMinutesUntilThreeThenQuarters) {
  const core::Date start = atTime(0, 0);
  EXPECT_TRUE(AlertInputBuilders::recordedEnoughToday(120, start, atTime(2, 0)));
  EXPECT_FALSE(AlertInputBuilders::recordedEnoughToday(119, start, atTime(2, 0)));
  EXPECT_TRUE(AlertInputBuilders::recordedEnoughToday(8, start, atTime(10, 0)));
  EXPECT_FALSE(AlertInputBuilders::recordedEnoughToday(7, start, atTime(10, 0)));
}

// Of five items two stay. The medium flaw isn't severe enough, the outdated one is neither
// vulnerable nor unsupported, and the app is dropped despite its high severity because it updates
// itself.
TEST(UrgentSoftware, KeepsSevereAndUnsupportedButNotSelfUpdatingApps) {
  using Concern = core::SoftwareConcern;
  using Severity = core::Vulnerability::Severity;
  auto item = [](std::string name, core::InstalledSoftware::Origin origin) {
    core::InstalledSoftware software;
    software.name = std::move(name);
    software.origin = origin;
    return software;
  };
  const auto brew = core::InstalledSoftware::Origin::homebrew;
  const std::vector<std::pair<core::InstalledSoftware, Concern>> attention = {
      {item("medium", brew), Concern{Concern::Vulnerable{Severity::medium}}},
      {item("critical", brew), Concern{Concern::Vulnerable{Severity::critical}}},
      {item("app", core::InstalledSoftware::Origin::appUpdater), Concern{Concern::Vulnerable{Severity::high}}},
      {item("python", brew), Concern{Concern::Unsupported{}}},
      {item("old", brew), Concern{Concern::Outdated{}}},
  };
  std::vector<std::string> names;
  for (const auto& kept : AlertInputBuilders::urgentSoftware(attention)) names.push_back(kept.item.name);
  // Compared as a list, so the input order must be kept as well.
  EXPECT_EQ(names, (std::vector<std::string>{"critical", "python"}));
}

// The snapshot knows only org.editor, so the finding for gone.app has no app to be charged to and
// must go to the system identity.
TEST(RunawayReports, ChargesUnknownAppsToTheSystemAndSkipsOwnersWhenSimulated) {
  core::Snapshot snapshot;
  core::AppAggregate editor;
  editor.app = {"org.editor", "Editor", "org.editor", "icon", core::AppIdentity::Kind::app};
  snapshot.apps = {editor};
  const std::vector<core::RunawayWatch::Finding> findings = {
      {10, "node", "org.editor", core::RunawayWatch::Stuck{700}},
      {11, "python3", "gone.app", core::RunawayWatch::Stuck{700}},
  };
  // Counts the calls, which shows whether owners were looked up and not just left out of the
  // result.
  int lookups = 0;
  auto owner = [&](std::int32_t) {
    ++lookups;
    return AlertInputBuilders::ProcessOwner{"/work/site", "claude"};
  };
  auto live = AlertInputBuilders::runawayReports(findings, snapshot, false, owner);
  // An assert, because the lines below index into the list and must not run if it is shorter.
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].app.id, "org.editor");
  EXPECT_EQ(live[1].app, core::AppIdentity::system());
  EXPECT_EQ(live[0].project, "/work/site");

  auto simulated = AlertInputBuilders::runawayReports(findings, snapshot, true, owner);
  // Still 2, one for each live finding, so the simulated call made no lookup at all.
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(simulated[0].project, std::nullopt);
  EXPECT_EQ(simulated[0].agent, std::nullopt);
}

// Only reports 1 and 2 count. Number 3 has no bundle or version, 4 is a hang, and 5 comes from
// version 1.0 while the lookup says 2.0 is current.
TEST(CrashCounts, CountsCurrentAppCrashesPerIdentity) {
  auto report = [](std::string id, std::optional<std::string> bundle, core::CrashReport::Kind kind,
                   std::optional<std::string> version) {
    return core::CrashReport{std::move(id), core::Date{}, "Editor", std::move(bundle), kind, "/r", std::move(version)};
  };
  const std::vector<core::CrashReport> reports = {
      report("1", "org.editor", core::CrashReport::Kind::crash, "2.0"),
      report("2", "org.editor", core::CrashReport::Kind::crash, "2.0"),
      report("3", std::nullopt, core::CrashReport::Kind::crash, std::nullopt),
      report("4", "org.editor", core::CrashReport::Kind::hang, "2.0"),
      report("5", "org.editor", core::CrashReport::Kind::crash, "1.0"),
  };
  auto counts = AlertInputBuilders::crashCounts(
      reports, [](const std::string&) { return std::optional<std::string>("2.0"); },
      [](const std::string&) { return std::optional<std::string>(); });
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].first.iconKey, "other");
  EXPECT_EQ(counts[0].second, 2);
}

TEST(StartupAdditions, FirstLookRecordsThenReportsNewItemsOnceAndFailureKeepsTheList) {
  // Declared before the preferences, so it is destroyed after them and their file has a place for
  // as long as they live.
  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  auto item = [](std::string label) {
    startup::StartupItem it;
    // Built from the label, so the same label gives the same id in every listing and an item can
    // be recognised again.
    it.id = "/etc/xdg/autostart/" + label + ".desktop";
    it.label = label;
    it.name = label;
    return it;
  };
  using Listing = std::expected<std::vector<startup::StartupItem>, std::string>;
  // The very first look has nothing to compare with, so it stores the list and reports nothing;
  // otherwise every item already there would raise an alert.
  EXPECT_TRUE(AlertInputBuilders::startupAdditions(Listing{std::vector{item("a")}}, defaults).empty());
  const auto stored = defaults.jsonText("startup.knownItems");
  ASSERT_TRUE(stored.has_value());

  // A listing that fails reports nothing and must leave the stored text as it was. If it stored an
  // empty list, the known item "a" could come back as new on the next look.
  EXPECT_TRUE(AlertInputBuilders::startupAdditions(std::unexpected(std::string("unreadable")), defaults).empty());
  EXPECT_EQ(defaults.jsonText("startup.knownItems"), stored);

  // Only "b" is new here, as "a" was stored by the first look. The same listing again gives
  // nothing, which shows that reporting an item also stores it.
  EXPECT_EQ(AlertInputBuilders::startupAdditions(Listing{std::vector{item("a"), item("b")}}, defaults).size(), 1u);
  EXPECT_TRUE(AlertInputBuilders::startupAdditions(Listing{std::vector{item("a"), item("b")}}, defaults).empty());
}

}  // namespace alert_input_builders_tests
}  // namespace ombrelith::app
