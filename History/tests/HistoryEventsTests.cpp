/*
 * Checks what the SQLite history store keeps of the values given to it: they are saved through the
 * store's own calls, read back and compared. Raw SQL from the fixture then plants rows or values
 * that the store's typed calls do not produce, such as unknown rules and kinds, to show whether a
 * reader skips the row or falls back to a default. Times are offsets in seconds from testNoon, so
 * a window's edges can be worked out by hand. Within a test the order of calls matters, because
 * later counts include the rows left by earlier steps.
 */
#include <gtest/gtest.h>

#include "HistoryTestSupport.h"
#include "Testing/LogCapture.h"

namespace ombrelith::history {
namespace history_events_tests {

using testing::HistoryStoreTest;
using testing::testApp;
using testing::testNoon;
using testing::unixDate;

// Gives every alert a fresh random id, so two calls with the same time and title still make two
// log rows. The bundle id is cleared so that comparing a whole alert also shows that an absent id
// comes back absent.
core::Alert eventsAlert(double firedAt, std::string title = "t") {
  core::Alert alert;
  alert.id = core::UUID::random();
  alert.rule = core::AlertRule::highCPU;
  alert.app = testApp("mail");
  alert.app.bundleID.reset();
  alert.firedAt = unixDate(firedAt);
  alert.title = std::move(title);
  alert.body = "b";
  return alert;
}

// The stored rows hang on lastFired: a level is kept only beside a time for the same key. The test
// compares the whole state, so a key lost or added on the way fails it.
TEST_F(HistoryStoreTest, AlertStateRoundTripsAndSkipsUnknownRules) {
  core::AlertState state;
  const core::AlertKey cpu{"mail", core::AlertRule::highCPU};
  const core::AlertKey memory{"mail", core::AlertRule::growingMemory};
  state.lastFired[cpu] = unixDate(testNoon + 0.25);
  state.lastFired[memory] = unixDate(testNoon);
  state.levelAtLastAlert[memory] = 2e9;
  state.levelAtLastAlert[{"gone", core::AlertRule::heavyDisk}] = 1;  // no time: not stored
  ASSERT_TRUE(store().saveState(state));
  // The CPU key has a time but no level, and that must be stored as NULL rather than 0, or loading
  // would invent a level.
  EXPECT_TRUE(isNull("SELECT level FROM alert_state WHERE rule = 'highCPU'"));
  // Rule names match by exact case, so 'highcpu' is an unknown rule even though 'highCPU' exists.
  // One such row must not make the whole load fail.
  exec("INSERT INTO alert_state (appID, rule, lastFired) VALUES ('x', 'highcpu', 1)");
  ombrelith::testing::LogCapture log("history", "store");
  auto loaded = store().loadState();
  ASSERT_TRUE(loaded);
  // The level without a time was never stored, so it has to leave the expected state before the
  // comparison.
  state.levelAtLastAlert.erase({"gone", core::AlertRule::heavyDisk});
  EXPECT_EQ(*loaded, state);
  EXPECT_EQ(log.count("Skipping alert state for unknown rule highcpu"), 1u);
  // Saving an empty state clears what was there: a save replaces the stored set and does not merge
  // into it.
  ASSERT_TRUE(store().saveState({}));
  EXPECT_EQ(*store().loadState(), core::AlertState{});
}

// The limit is tested at its edge. Two alerts at testNoon plus the 498 from the loop make exactly
// 500, so the next one is the first to push a row out.
TEST_F(HistoryStoreTest, TheAlertLogKeepsTheNewest500AndReadsNewestFirst) {
  EXPECT_TRUE(store().recentAlerts(0)->empty());
  const auto first = eventsAlert(testNoon, "first");
  const auto tied = eventsAlert(testNoon, "tied");
  ASSERT_TRUE(store().recordAlert(first));
  ASSERT_TRUE(store().recordAlert(tied));
  for (int i = 1; i < 499; ++i) ASSERT_TRUE(store().recordAlert(eventsAlert(testNoon + i)));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM alert_log"), 500);
  // Row 501 forces one removal. 'first' and 'tied' share the oldest time, so the order in which
  // they were recorded has to decide between them.
  ASSERT_TRUE(store().recordAlert(eventsAlert(testNoon + 1000)));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM alert_log"), 500);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM alert_log WHERE title = 'first'"), 0);  // the earlier of the tie goes
  EXPECT_EQ(integer("SELECT COUNT(*) FROM alert_log WHERE title = 'tied'"), 1);

  // The copy keeps its id and changes only the title, so this records an alert that the log
  // already holds.
  auto again = tied;
  again.title = "replaced";
  ASSERT_TRUE(store().recordAlert(again));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM alert_log"), 500);

  const auto latest = eventsAlert(testNoon + 2000.5);
  ASSERT_TRUE(store().recordAlert(latest));
  // An unreadable newest row still counts against the limit.
  exec(
      "INSERT INTO alert_log (id, rule, appID, appName, appIconKey, appKind, firedAt, title, body) VALUES "
      "('not-a-uuid', 'highCPU', 'x', 'x', 'x', 'app', 1e12, 'x', 'x')");
  ombrelith::testing::LogCapture log("history", "store");
  // The three newest rows are the unreadable one at 1e12, `latest` and the alert at testNoon +
  // 1000. The limit applies before the bad row is skipped, so two alerts come back instead of a
  // third being fetched to fill the gap.
  const auto recent = store().recentAlerts(3);
  ASSERT_TRUE(recent);
  ASSERT_EQ(recent->size(), 2u);
  EXPECT_EQ(recent->front(), latest);  // bundle id absent, fraction kept
  EXPECT_EQ(log.count("Skipping alert log row not-a-uuid with rule highCPU"), 1u);
}

// Covers two ways of writing agent usage, replacing and merging, and then how build and test runs
// are told apart and how odd column values are read.
TEST_F(HistoryStoreTest, AgentUsageAndBuildRunsKeepTheirRows) {
  EXPECT_TRUE(store().saveAgentUsage({}));
  core::AgentUsage usage{unixDate(testNoon), "claude", "ombrelith", 5, 50, UINT64_MAX};
  ASSERT_TRUE(store().saveAgentUsage({usage}));
  // Saving the same time, agent and project again overwrites the row: minutes go from 5 to 7, not
  // to 12.
  usage.minutes = 7;
  ASSERT_TRUE(store().saveAgentUsage({usage}));
  auto fewer = usage;
  fewer.minutes = 3;
  fewer.cpuTotal = 90;
  // Merging keeps the larger figure field by field. Minutes stay at 7 against 3, while the CPU
  // total rises from 50 to 90; nothing is added up.
  ASSERT_TRUE(store().mergeAgentUsage({fewer}));
  const auto rows = store().agentUsage(unixDate(testNoon - 3600 + 0.5), unixDate(testNoon + 0.2));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);  // 11:00:00.5 to 12:00:00.2 reads whole seconds 11:00:00 to 12:00:01
  EXPECT_EQ(rows->front().minutes, 7);
  EXPECT_EQ(rows->front().cpuTotal, 90);
  // SQLite integers are signed 64-bit, so UINT64_MAX cannot be stored as it is. It is held at
  // INT64_MAX instead of wrapping round to a negative number.
  EXPECT_EQ(rows->front().peakMemory, static_cast<std::uint64_t>(INT64_MAX));

  core::BuildRun build;
  build.start = unixDate(testNoon + 0.5);
  build.end = unixDate(testNoon + 30.25);
  build.project = "ombrelith";
  build.tool = "cmake";
  build.averageCPU = 250;
  build.peakMemory = 1 << 30;
  auto test = build;
  test.kind = core::BuildRun::Kind::test;
  test.start = unixDate(testNoon + 100);
  test.outcome = core::TestOutcome::failed;
  test.isPartial = true;
  ASSERT_TRUE(store().saveRun(build));
  ASSERT_TRUE(store().saveRun(test));
  // This row names no kind and carries values outside the expected ranges. It is listed as a
  // build, with memory -5 read as 0, outcome 'exploded' as no outcome and partial 2 as true. Its
  // time puts it after `build`, hence back() below.
  exec(
      "INSERT INTO build_run (t, project, endT, tool, cpu, memory, outcome, partial) VALUES (1772452900, 'old', "
      "1772452901, 'make', 1, -5, 'exploded', 2)");
  const auto builds = store().builds(unixDate(testNoon), unixDate(testNoon + 3600));
  ASSERT_EQ(builds->size(), 2u);
  EXPECT_EQ(builds->front(), build);
  EXPECT_EQ(builds->back().peakMemory, 0u);
  EXPECT_FALSE(builds->back().outcome);
  EXPECT_TRUE(builds->back().isPartial);
  const auto tests = store().tests(unixDate(testNoon), unixDate(testNoon + 3600));
  ASSERT_EQ(tests->size(), 1u);
  EXPECT_EQ(tests->front(), test);
}

TEST_F(HistoryStoreTest, HourSamplesAreTheWholeMachinesCPUHours) {
  // The result is dropped: the call is there so that the history and its tables exist before rows
  // are inserted directly.
  store();
  const long long t = static_cast<long long>(testNoon);
  insertTier("hour", t, "*", 1, {{"cpuAvg", 20}});
  insertTier("hour", t + 3600, "*", 1, {{"cpuAvg", 30}}, 45);
  // This hour has a GPU figure but no CPU average, so it gives no sample. The 'mail' row after it
  // is left out because it belongs to one app and not to the whole machine.
  insertTier("hour", t + 7200, "*", 1, {{"gpuAvg", 30}}, 45);
  insertTier("hour", t, "mail", 1, {{"cpuAvg", 5}});
  const auto hours = store().hourSamples(unixDate(testNoon), unixDate(testNoon + 86'400));
  ASSERT_TRUE(hours);
  // The last field is the trailing argument of insertTier, 45 for the second hour; the first hour
  // was inserted without it and reads 60.
  EXPECT_EQ(*hours, (std::vector<core::HourSample>{{unixDate(testNoon), 20, 60}, {unixDate(testNoon + 3600), 30, 45}}));
}

// Three readers treat the window differently: timeByApp and totalTime count only the part of a
// span inside it, while spans picks by start time and returns the span whole.
TEST_F(HistoryStoreTest, TimeInFrontIsClippedToTheWindowAndKeepsTheFirstIdentity) {
  const double ten = testNoon - 2 * 3600;  // 10:00
  auto mail = testApp("mail", "Mail");
  ASSERT_TRUE(store().saveSpan(mail, unixDate(ten - 600), unixDate(ten + 1200)));  // 09:50 to 10:20
  auto renamed = mail;
  renamed.name = "Post";
  ASSERT_TRUE(store().saveSpan(renamed, unixDate(ten + 1800), unixDate(ten + 1800)));  // empty: nothing stored
  ASSERT_TRUE(store().saveSpan(renamed, unixDate(ten + 2400), unixDate(ten + 2500)));
  // The window is 10:10 to 11:00. The first span gives 10:10 to 10:20, 600 seconds, and the one
  // from 10:40 gives its full 100. Both count under one app id, and the name saved first wins over
  // "Post".
  const auto inWindow = store().timeByApp(unixDate(ten + 600), unixDate(ten + 3600), 5);
  ASSERT_EQ(inWindow->size(), 1u);
  EXPECT_EQ(inWindow->front().value, 600 + 100);
  EXPECT_EQ(inWindow->front().app.name, "Mail");
  // From 09:00 to 10:00 only 09:50 to 10:00 counts, 600 of the span's 1800 seconds.
  EXPECT_EQ(*store().totalTime(unixDate(ten - 3600), unixDate(ten)), 600);
  EXPECT_EQ(store().spans(unixDate(ten + 600), unixDate(ten + 3600))->size(), 1u);  // starts before: left out
  const auto earlier = store().spans(unixDate(ten - 3600), unixDate(ten));
  ASSERT_EQ(earlier->size(), 1u);
  EXPECT_EQ(earlier->front().end, unixDate(ten + 1200));  // whole, not clipped
  EXPECT_TRUE(store().timeByApp(unixDate(ten - 3600), unixDate(ten + 3600), 0)->empty());
  // The outer dereference unwraps the store's result and the inner one the optional, which is
  // empty when there is nothing recorded.
  EXPECT_EQ(**store().firstStart(), unixDate(ten - 600));
  EXPECT_EQ(store().lastFrontByApp()->at("mail"), unixDate(ten + 2500));
}

TEST_F(HistoryStoreTest, LaunchesAndPowerEventsKeepTheirInstants) {
  ASSERT_TRUE(store().saveLaunch({unixDate(testNoon), "mail", "Mail", 1.5}));
  ASSERT_TRUE(store().saveLaunch({unixDate(testNoon + 60), "mail", "Mail", 2}));
  // The window includes its start and excludes its end, so the launch at exactly testNoon + 60 is
  // left out.
  const auto launches = store().launches(unixDate(testNoon), unixDate(testNoon + 60));
  ASSERT_EQ(launches->size(), 1u);
  EXPECT_EQ(launches->front().seconds, 1.5);

  ASSERT_TRUE(store().savePowerEvent({unixDate(testNoon - 100), core::PowerEvent::Kind::sleep, "Idle"}));
  ASSERT_TRUE(store().savePowerEvent({unixDate(testNoon - 100), core::PowerEvent::Kind::wake, std::nullopt}));
  // Same instant and same kind as the wake before it, so it takes that row's place and supplies
  // the reason. The sleep at that instant stays, because the kind is part of what tells events
  // apart.
  ASSERT_TRUE(store().savePowerEvent({unixDate(testNoon - 100), core::PowerEvent::Kind::wake, "Lid"}));
  ASSERT_TRUE(store().savePowerEvent({unixDate(testNoon - 2 * 86'400), core::PowerEvent::Kind::wake, "old"}));
  exec("INSERT INTO power_event (t, kind) VALUES (1772452700.5, 'nap')");
  // The wake from two days back is out of reach with 0 and included with 3, which makes three. The
  // unknown kind 'nap' is skipped both times.
  const auto events = store().powerEvents(0);
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(events->back().reason, "Lid");
  EXPECT_EQ(store().powerEvents(3)->size(), 3u);
}

// Runs through the smaller tables one after another. They differ in how times are rounded, in
// whether a second save replaces the first, and in whether a reader also returns the state that
// held when the window opened.
TEST_F(HistoryStoreTest, NetworkWiFiDeskSensorNotificationAndNoteRows) {
  const double ten = testNoon - 2 * 3600;
  for (double at : {ten - 7200, ten - 1800, ten + 900, ten + 3600})
    ASSERT_TRUE(store().saveChange({unixDate(at), core::NetworkKind::wifi, "wlan0"}));
  exec(fmt::format("UPDATE network_change SET kind = 'warp' WHERE t = {}", ten + 900));
  // Changes exist at 08:00, 09:30, 10:15 and 11:00. For 10:00 to 11:00 the reader adds the last
  // change before the window, 09:30, since that state still held at 10:00. The one at 11:00 falls
  // on the excluded end.
  const auto changes = store().networkChanges(unixDate(ten), unixDate(ten + 3600));
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ(changes->front().at, unixDate(ten - 1800));
  EXPECT_EQ(changes->back().kind, core::NetworkKind::other);

  ASSERT_TRUE(store().saveWiFiMinute({unixDate(ten + 5), -60, -90, 100, 6}));
  // Both readings fall in the minute from 10:00, which keeps a single row. The later one replaces
  // the earlier whole, so the 6 does not survive beside the new values.
  ASSERT_TRUE(store().saveWiFiMinute({unixDate(ten + 50), -50, -91, 200, std::nullopt}));
  EXPECT_EQ(*store().wifiMinutes(unixDate(ten), unixDate(ten + 60)),
            (std::vector<core::WiFiReading>{{unixDate(ten), -50, -91, 200, std::nullopt}}));

  ASSERT_TRUE(store().saveDeskSample({unixDate(ten + 0.7), 1, 2560, 1440, std::nullopt}));
  ASSERT_TRUE(store().saveDeskSample({unixDate(ten + 10), 0, 0, 0, false}));
  // A lid value other than 0 reads as closed, so 2 becomes true although false was saved.
  exec(fmt::format("UPDATE desk_sample SET lid = 2 WHERE t = {}", ten + 10));
  const auto desk = store().deskSamples(unixDate(ten), unixDate(ten + 60));
  ASSERT_EQ(desk->size(), 2u);
  EXPECT_EQ(desk->front(), (core::DeskSample{unixDate(ten), 1, 2560, 1440, std::nullopt}));
  EXPECT_EQ(desk->back().lidClosed, true);

  EXPECT_FALSE(*store().latest());
  EXPECT_TRUE(store().saveChanges({}));
  core::SensorChange camera{unixDate(ten + 1.5), {core::SensorUse{core::PrivacySensor::camera, "Zoom"}}};
  ASSERT_TRUE(store().saveChanges({core::SensorChange{unixDate(ten - 60), {}}, camera}));
  EXPECT_EQ(**store().latest(), camera);
  core::SensorHistoryStore& sensors = store();
  // The change at 09:59 lies before the window but was in force at its start, so it is returned
  // along with the camera change.
  EXPECT_EQ(sensors.changes(unixDate(ten), unixDate(ten + 60))->size(), 2u);

  EXPECT_FALSE(*store().recordedSpan());
  ASSERT_TRUE(store().saveEvents({{unixDate(ten), "mail"}, {unixDate(ten), "mail"}, {unixDate(ten + 9), "chat"}}));
  // The two identical mail events are stored once, and the chat event sits on the excluded end,
  // which leaves one.
  EXPECT_EQ(store().events(unixDate(ten), unixDate(ten + 9))->size(), 1u);
  EXPECT_EQ(**store().recordedSpan(), (core::NotificationHistoryStore::RecordedSpan{unixDate(ten), unixDate(ten + 9)}));

  const core::HistoryNote note{core::UUID::random(), unixDate(ten + 0.9),
                               "  first line\r\n\nsecond " + std::string(400, 'x')};
  ASSERT_TRUE(store().save(note));
  ASSERT_TRUE(store().remove(core::UUID::random()));
  exec(fmt::format("INSERT INTO note (id, t, text) VALUES ('junk', {}, 'x')", ten + 5));
  const auto notes = store().notes(unixDate(ten), unixDate(ten + 60));
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ(notes->front().at, unixDate(ten));
  // Listing trims the text, turns the run of line breaks into one space and cuts at 280
  // characters. "first line second " takes 18 of them, leaving 262 for the x's. The table keeps
  // the full original, as the next check shows.
  EXPECT_EQ(notes->front().text, "first line second " + std::string(280 - 18, 'x'));
  EXPECT_EQ(text(fmt::format("SELECT text FROM note WHERE id = '{}'", note.id.text())), note.text);
  ASSERT_TRUE(store().remove(note.id));
  EXPECT_TRUE(store().notes(unixDate(ten), unixDate(ten + 60))->empty());
}

// A level is written when it has moved far enough or when an hour has passed since the last one
// written for that accessory.
TEST_F(HistoryStoreTest, AccessoryLevelsAreWrittenWhenTheyAddSomething) {
  auto mouse = core::PeripheralBattery{"m1", "Mouse 10", core::PeripheralBattery::Kind::mouse, 55};
  auto keys = core::PeripheralBattery{"k1", "mouse 9", core::PeripheralBattery::Kind::keyboard, 80};
  EXPECT_TRUE(store().saveDeviceBatteries({}, unixDate(testNoon)));
  ASSERT_TRUE(store().saveDeviceBatteries({mouse, keys}, unixDate(testNoon - 7200)));
  // Starting from 55 at 0 s, 55.6 is too small a change, 54 at 1200 s is written, the same level
  // 3599 s later is not, and at 3600 s it is. The last reading carries an earlier time and adds
  // nothing, so three rows remain.
  const std::vector<std::pair<double, double>> readings{
      {55.6, 600}, {54, 1200}, {54, 1200 + 3599}, {54, 1200 + 3600}, {54, 100}};
  for (const auto& [percent, after] : readings) {
    mouse.percent = percent;
    ASSERT_TRUE(store().saveDeviceBatteries({mouse}, unixDate(testNoon - 7200 + after)));
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM device_battery WHERE device = 'm1'"), 3);
  exec("UPDATE device_battery SET kind = 'pen' WHERE device = 'k1'");
  const auto histories = store().deviceBatteries(1);
  ASSERT_TRUE(histories);
  ASSERT_EQ(histories->size(), 2u);
  EXPECT_EQ(histories->front().name, "mouse 9");  // numbers compare as numbers, case aside
  EXPECT_EQ(histories->front().kind, core::PeripheralBattery::Kind::other);
  EXPECT_EQ(histories->back().points.size(), 3u);

  // A new store writes every accessory at once, whatever the table holds.
  openStore();
  // Still 54, and only 2400 s after the last row written, so the previous store object would have
  // skipped it.
  ASSERT_TRUE(store().saveDeviceBatteries({mouse}, unixDate(testNoon)));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM device_battery WHERE device = 'm1'"), 4);
}

TEST_F(HistoryStoreTest, RecordedAppsAreThoseWithABundleID) {
  store();
  insertApp("mail", "Mail");
  insertApp("term", "Terminal", "terminal");
  // Kinds are compared by exact case, so "APP" does not count as an app and its flag comes back
  // false below.
  insertApp("shout", "Shout", "APP");
  exec(
      "INSERT INTO app (app_id, name, bundleID, iconKey, kind) VALUES ('a', 'A', '', 'a', 'app'), ('b', 'B', NULL, 'b', "
      "'app')");
  auto apps = *store().recordedApps();
  // Sorted here so that the comparison does not depend on the order in which the store returns the
  // apps.
  std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(apps, (std::vector<core::RecordedApp>{{"Mail", "org.example.mail", true},
                                                  {"Shout", "org.example.shout", false},
                                                  {"Terminal", "org.example.term", false}}));
}

TEST_F(HistoryStoreTest, TheReaderOnlyReadsAndNeverCreates) {
  auto missing = SQLiteHistoryStore::readOnly(folder_ / "none.sqlite");
  ASSERT_FALSE(missing);
  // The low byte is SQLite's primary result code; masking drops any extended detail. 14 is
  // SQLITE_CANTOPEN.
  EXPECT_EQ(missing.error().code & 0xff, 14);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.sqlite"));

  ASSERT_TRUE(store().saveLaunch({unixDate(testNoon), "mail", "Mail", 1.5}));
  // Opened while the writing store still has the file open, so reading must work beside a live
  // writer.
  auto reader = SQLiteHistoryStore::readOnly(file());
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_EQ((*reader)->fileURL(), file());
  EXPECT_EQ((*reader)->retentionDays(), 365);
  EXPECT_EQ((*reader)->launches(unixDate(testNoon), unixDate(testNoon + 1))->size(), 1u);
  const auto refused = (*reader)->saveLaunch({unixDate(testNoon + 1), "mail", "Mail", 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code & 0xff, 8);  // SQLITE_READONLY
}

}  // namespace history_events_tests
}  // namespace ombrelith::history
