#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "Simulated/SimulatedServices.h"

namespace ombrelith::simulated {
namespace simulated_services_tests {

using namespace std::chrono_literals;

// Looks a client up by pid in a fresh listing. ADD_FAILURE marks the test failed without leaving
// it, which a function returning a value needs; the caller then goes on with a default client.
core::AudioClient audioClient(SimulatedAudioSource& audio, std::int32_t pid) {
  for (const auto& client : audio.clients())
    if (client.pid == pid) return client;
  ADD_FAILURE() << "no client " << pid;
  return {};
}

TEST(SimulatedAudioSource, StartsWithThreePlayersAndTwoSettings) {
  SimulatedAudioSource audio;
  const auto clients = audio.clients();
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0],
            (core::AudioClient{402, "org.mozilla.firefox", 1, false, std::nullopt, "org.mozilla.firefox", false}));
  EXPECT_EQ(clients[1].app, "spotify");
  EXPECT_EQ(clients[1].volume, 0.6);
  EXPECT_TRUE(clients[1].isMuted);
  EXPECT_EQ(clients[2].outputDeviceUID, "simulated-airpods-pro");
  EXPECT_EQ(audio.outputDevices()->front().uid, "BuiltInSpeakerDevice");
}

// The settings map holds an entry only while an app differs from the untouched state, so a setter
// that brings an app back to that state must also remove its entry.
TEST(SimulatedAudioSource, SettersKeepNoUntouchedEntry) {
  SimulatedAudioSource audio;
  // 1.7 is clamped to 1. The entry stays although volume and mute are now at their defaults,
  // because the app is still routed to another output device.
  audio.setVolume(1.7, 900);
  EXPECT_EQ(audio.settings().at("org.gnome.Rhythmbox3"),
            (core::AudioAppSetting{1, false, std::string("simulated-airpods-pro")}));
  // -3 is clamped to 0. This app started out muted, so the expected false also shows that setting
  // a volume lifts the mute.
  audio.setVolume(-3, 500);
  EXPECT_EQ(audio.settings().at("spotify"), (core::AudioAppSetting{0, false, std::nullopt}));
  // NaN must not reach the map: it compares unequal to everything, so the check against 0 would
  // fail.
  audio.setVolume(std::nan(""), 500);
  EXPECT_EQ(audio.settings().at("spotify").volume, 0);
  // Full volume, unmuted and with no chosen device equals the untouched state, so no entry may
  // appear.
  audio.setVolume(1, 402);
  EXPECT_FALSE(audio.settings().contains("org.mozilla.firefox"));

  audio.setMuted(true, 402);
  EXPECT_EQ(audio.settings().at("org.mozilla.firefox"), (core::AudioAppSetting{1, true, std::nullopt}));
  audio.setMuted(false, 402);
  EXPECT_FALSE(audio.settings().contains("org.mozilla.firefox"));

  // Unlike setVolume, reset also drops the chosen output device, which is what takes this client
  // back to untouched.
  audio.reset(900);
  EXPECT_EQ(audioClient(audio, 900).setting(), core::AudioAppSetting::untouched());

  // Pids outside the catalog change nothing; 301 to 499 address app 0.
  const auto before = audio.settings();
  audio.setMuted(true, 12);
  audio.setMuted(true, 300);
  audio.setMuted(true, 1'200);
  EXPECT_EQ(audio.settings(), before);
  audio.setMuted(true, 301);
  EXPECT_TRUE(audio.settings().at("org.mozilla.firefox").isMuted);
}

// Gives each app one figure that serves as CPU percent and, times 1000, as memory bytes: {"a", 10}
// becomes 10 % and 10,000 bytes. The id fills all four text fields of the identity. The interval
// may be fractional, which the test of totals relies on.
core::Snapshot storeSnapshot(double unixSeconds, double intervalSeconds,
                             std::vector<std::pair<std::string, double>> apps) {
  core::Snapshot snapshot;
  snapshot.at = core::ReferenceClock::fromUnixSeconds(unixSeconds);
  snapshot.interval = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(intervalSeconds));
  for (const auto& [id, figure] : apps) {
    core::AppAggregate app;
    app.app = core::AppIdentity{id, id, id, id, core::AppIdentity::Kind::app};
    app.cpuPercent = figure;
    app.memoryBytes = static_cast<std::uint64_t>(figure * 1000);
    snapshot.apps.push_back(app);
  }
  return snapshot;
}

TEST(SimulatedHistoryStore, AnswersOverTheWindowEndingAtTheLastSnapshot) {
  SimulatedHistoryStore store(core::LocalCalendar("UTC"));
  // An empty store answers successfully with empty lists and a zero total, not with an error.
  EXPECT_TRUE(store.series(core::Metric::cpu, std::nullopt, core::HistoryRange::h12)->empty());
  EXPECT_TRUE(store.topApps(core::Metric::cpu, core::HistoryRange::h12, 5)->empty());
  EXPECT_EQ(*store.total(core::Metric::cpu, core::HistoryRange::h12), 0);

  // The two snapshots lie 13.5 hours apart, so a 12-hour window ending at the later one leaves the
  // earlier one out, while a 24-hour window takes in both.
  const double ten = 1'790'000'000 - 13.5 * 3600;  // 10:00 and 23:30 of one day
  store.record(storeSnapshot(ten, 1, {{"a", 10}, {"b", 30}}));
  store.record(storeSnapshot(ten + 13.5 * 3600, 1.5, {{"a", 20}, {"b", 5}}));

  const auto halfDay = *store.series(core::Metric::cpu, std::nullopt, core::HistoryRange::h12);
  ASSERT_EQ(halfDay.size(), 1u);
  // The machine-wide figure is the sum over the apps of the one snapshot in the window: 20 + 5.
  EXPECT_EQ(halfDay[0].average, 25);
  EXPECT_EQ((*store.series(core::Metric::cpu, "b", core::HistoryRange::h24)).size(), 2u);
  // These snapshots carry no battery, yet the series still has points, and they read 0.
  EXPECT_EQ((*store.series(core::Metric::batteryLevel, std::nullopt, core::HistoryRange::h24))[0].maximum, 0);

  // Means over the window's snapshots.
  const auto top = *store.topApps(core::Metric::memory, core::HistoryRange::h24, 5);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].app.id, "b");
  // App b averages (30,000 + 5,000) / 2 = 17,500 and a (10,000 + 20,000) / 2 = 15,000, so b leads
  // although a is higher in the later snapshot.
  EXPECT_EQ(top[0].value, 17'500);
  const auto before = *store.topAppsBefore(core::Metric::memory, core::HistoryRange::h24, 1);
  ASSERT_EQ(before.size(), 1u);
  // The earlier period is not looked up but derived as 85 % of the current value, here 14,875.
  // That is why it has an answer although nothing was recorded before the window.
  EXPECT_NEAR(before[0].value, 0.85 * 17'500, 1e-9);
  EXPECT_TRUE(store.topApps(core::Metric::cpu, core::HistoryRange::h24, 0)->empty());

  // Whole seconds of the interval: 1.5 s counts once.
  EXPECT_EQ(*store.total(core::Metric::cpu, core::HistoryRange::h12), 25);
  EXPECT_EQ(store.fileSize(), 8'192u);
  store.eraseAll();
  EXPECT_EQ(store.fileSize(), 0u);
}

TEST(SimulatedHistoryStore, TopAppsCountTheSnapshotsAnAppIsMissingFrom) {
  SimulatedHistoryStore store(core::LocalCalendar("UTC"));
  const double start = 1'790'000'000;
  store.record(storeSnapshot(start, 1, {{"a", 40}, {"b", 1}}));
  store.record(storeSnapshot(start + 1, 1, {{"b", 1}}));
  store.record(storeSnapshot(start + 2, 1, {{"a", 20}, {"b", 1}}));
  store.record(storeSnapshot(start + 3, 1, {{"b", 1}}));
  const auto top = *store.topApps(core::Metric::cpu, core::HistoryRange::h12, 5);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].app.id, "a");
  // An absence counts as 0: (40 + 0 + 20 + 0) / 4 = 15. Dividing only by the two snapshots that
  // list the app would give 30.
  EXPECT_EQ(top[0].value, 15);
  EXPECT_EQ(top[1].value, 1);
}

TEST(SimulatedHistoryStore, BatteryDaysEndOnTheTimelinesDay) {
  const core::LocalCalendar utc("UTC");
  SimulatedHistoryStore store(utc);
  const core::Date reference = utc.startOfDay(core::ReferenceClock::fromUnixSeconds(1'790'000'000));
  // Asking for 0 days is treated like asking for 1, so the answer still holds the reference day.
  // Nothing has been recorded: these rows are generated.
  for (std::int64_t days : {0, 1}) {
    const auto one = *store.batteryDays(days);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (core::BatteryDay{reference, 96.0, 212, 0}));
  }
  const auto three = *store.batteryDays(3);
  ASSERT_EQ(three.size(), 3u);
  // Days run from oldest to newest and end on the reference day, so the first of three lies two
  // days back.
  EXPECT_EQ(three[0].day, utc.addingDays(reference, -2));
  EXPECT_NEAR(*three[0].maxCapacityPercent, 96.095238, 1e-6);
  EXPECT_EQ(three[0].cycleCount, 211);
  EXPECT_EQ(three[0].minutesOnBattery, 74);
  EXPECT_EQ(three[1].minutesOnBattery, 37);
  // The oldest row lies 499 days back, where the cycle count is expected at 0 and not below.
  EXPECT_EQ((*store.batteryDays(500))[0].cycleCount, 0);
}

TEST(SimulatedServices, AlertsTerminationsAndFixedAnswers) {
  SimulatedAlertStateStore alerts;
  const core::Date nine = core::ReferenceClock::fromUnixSeconds(1'790'000'000);
  // Recorded out of time order on purpose. Listing by latest arrival would put +1 h before +2 h,
  // but the answer must go by firedAt.
  for (int hour : {0, 2, 1}) {
    core::Alert alert;
    alert.id = core::UUID::random();
    alert.firedAt = nine + std::chrono::hours(hour);
    alerts.recordAlert(alert);
  }
  const auto recent = *alerts.recentAlerts(2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].firedAt, nine + 2h);
  EXPECT_EQ(recent[1].firedAt, nine + 1h);

  SimulatedProcessTerminator terminator;
  using T = core::TerminationTarget;
  // A process group ends as the single pid that names it, and a container ends no pid at all, yet
  // that request still succeeds and is counted among the recorded ones.
  const struct {
    T target;
    std::vector<std::int32_t> ended;
  } cases[] = {{T::app("com.example", {501, 502}), {501, 502}},
               {T::process(7), {7}},
               {T::processGroup(9), {9}},
               {T{T::Container{"abc", "web"}}, {}}};
  for (const auto& c : cases) {
    const auto result = terminator.terminate({c.target, core::TerminationMode::quit, nine});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->terminated, c.ended);
    EXPECT_TRUE(result->survivors.empty());
  }
  EXPECT_EQ(terminator.requests().size(), 4u);

  EXPECT_EQ(SimulatedNotificationPermission(core::NotificationPermission::allowed).permission(),
            core::NotificationPermission::allowed);
  EXPECT_EQ(SimulatedPresenting(std::nullopt).reason(), std::nullopt);
}

}  // namespace simulated_services_tests
}  // namespace ombrelith::simulated
