/*
 * Checks the simulated history store, which answers desk samples, network changes, Wi-Fi readings,
 * notifications, sensor changes and notes for a half-open time range. Each store test builds its
 * own fixture with a manual clock at Monday noon UTC and states its expected times as offsets from
 * that day's midnight. Histories of states also return the change already in force when the range
 * begins. The last test covers the separate unlock, notification log and sensor sources, which
 * take the time as an argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedServices.h"

namespace ombrelith::simulated {
namespace feature_history_tests {

// Monday 2026-09-21 00:00 UTC: day 20,717 since 1970; the Thursday before
// (20,713) is a multiple of 7.
constexpr double featureMidnight = 1'789'948'800;

core::Date featureDate(double unixSeconds) { return core::ReferenceClock::fromUnixSeconds(unixSeconds); }
double featureUnix(core::Date date) { return core::ReferenceClock::toUnixSeconds(date); }

// Members are initialised in declaration order, so the calendar and the clock must stay above the
// store that is built from them.
struct FeatureFixture {
  core::LocalCalendar utc{"UTC"};
  core::ManualClock clock{featureDate(featureMidnight + 12 * 3'600)};
  SimulatedHistoryStore store{utc, clock};
};

TEST(SimulatedFeatureHistory, DeskSamplesEveryTenMinutesOverAtMostThirtyDays) {
  FeatureFixture f;
  const auto short_ = *f.store.deskSamples(featureDate(featureMidnight), featureDate(featureMidnight + 1'500));
  // Samples fall at 0, 600 and 1,200 seconds; the next, at 1,800, is past the end at 1,500.
  ASSERT_EQ(short_.size(), 3u);
  EXPECT_EQ(featureUnix(short_[2].at), featureMidnight + 1'200);
  EXPECT_EQ(short_[0], (core::DeskSample{featureDate(featureMidnight), 2, 3'840, 2'160, true}));
  // On day 20,713 nothing is plugged in and the lid is open, in UTC days.
  const double thursdayEnd = featureMidnight - 3 * 86'400;
  // The range straddles the midnight that ends day 20,713: the sample 600 seconds before it is
  // bare, the one at midnight belongs to Friday and has two displays again, and the one at the end
  // itself is left out.
  const auto bare = *f.store.deskSamples(featureDate(thursdayEnd - 600), featureDate(thursdayEnd + 600));
  ASSERT_EQ(bare.size(), 2u);
  EXPECT_EQ(bare[0], (core::DeskSample{featureDate(thursdayEnd - 600), 0, 0, 0, false}));
  EXPECT_EQ(bare[1].externalDisplays, 2);
  const auto long_ = *f.store.deskSamples(featureDate(0), featureDate(featureMidnight));
  // Thirty days of 144 samples make 4,320, although the range asked for starts in 1970. The limit
  // cuts off the oldest part, so the first sample is 2,592,000 seconds before the end.
  ASSERT_EQ(long_.size(), 4'320u);
  EXPECT_EQ(featureUnix(long_.front().at), featureMidnight - 2'592'000);
  EXPECT_TRUE(f.store.deskSamples(featureDate(featureMidnight), featureDate(featureMidnight))->empty());
}

TEST(SimulatedFeatureHistory, NetworkChangesAndWiFiMinutes) {
  FeatureFixture f;
  // Changes are asked for through the network interface, since the store also answers sensor
  // changes under the same method name.
  core::NetworkHistoryStore& network = f.store;
  const auto changes =
      *network.changes(featureDate(featureMidnight + 12 * 3'600), featureDate(featureMidnight + 13 * 3'600 + 120));
  ASSERT_EQ(changes.size(), 2u);
  // The range opens at 12:00, so the 11:00 change comes first as the state in force; only the
  // 13:00 one happens inside the range.
  EXPECT_EQ(changes[0],
            (core::NetworkChange{featureDate(featureMidnight + 11 * 3'600), core::NetworkKind::wifi, "wlp2s0"}));
  EXPECT_EQ(changes[1],
            (core::NetworkChange{featureDate(featureMidnight + 13 * 3'600), core::NetworkKind::offline, std::nullopt}));
  EXPECT_EQ(network.changes(featureDate(0), featureDate(featureMidnight + 86'399))->size(), 7u);

  const auto evening =
      *f.store.wifiMinutes(featureDate(featureMidnight + 20 * 3'600), featureDate(featureMidnight + 20 * 3'600 + 600));
  // Readings are five minutes apart: 20:00 and 20:05 fit, 20:10 is the excluded end.
  ASSERT_EQ(evening.size(), 2u);
  for (const auto& reading : evening) {
    EXPECT_EQ(reading.transmitRate, 288.0);
    // The signal strength varies from reading to reading, so it is held to a band instead of one
    // figure.
    EXPECT_GE(reading.rssi, -77);
    EXPECT_LE(reading.rssi, -69);
    EXPECT_EQ(reading.noise, -95);
    EXPECT_EQ(reading.channel, 117);
  }
  // One second is enough to catch the reading at exactly 9:00, whose rate is three times the
  // evening's 288.
  EXPECT_EQ(f.store.wifiMinutes(featureDate(featureMidnight + 9 * 3'600), featureDate(featureMidnight + 9 * 3'600 + 1))
                ->front()
                .transmitRate,
            864.0);
  // 2,016 readings are 7 days of 288, so a longer range is cut to its last week.
  EXPECT_EQ(f.store.wifiMinutes(featureDate(0), featureDate(featureMidnight))->size(), 2'016u);
}

TEST(SimulatedFeatureHistory, NotificationsFollowTheDailyPattern) {
  FeatureFixture f;
  const auto yesterday = *f.store.events(featureDate(featureMidnight - 86'400), featureDate(featureMidnight));
  // The four counts below add up to this total, 12 + 5 + 2 + 1, so no other app can appear.
  ASSERT_EQ(yesterday.size(), 20u);
  const auto count = [&](const char* app) {
    return std::ranges::count(yesterday, std::string(app), &core::NotificationEvent::app);
  };
  // The desktop ids of a Debian desktop's chat, mail, calendar and weather.
  EXPECT_EQ(count("org.telegram.desktop"), 12);
  EXPECT_EQ(count("thunderbird"), 5);
  EXPECT_EQ(count("org.gnome.Calendar"), 2);
  EXPECT_EQ(count("org.gnome.Weather"), 1);
  EXPECT_TRUE(std::ranges::is_sorted(yesterday, {}, &core::NotificationEvent::at));
  std::vector<double> messages;
  for (const auto& e : yesterday)
    if (e.app == "org.telegram.desktop") messages.push_back(featureUnix(e.at) - (featureMidnight - 86'400));
  ASSERT_EQ(messages.size(), 12u);
  // Events are in time order, so index 2 is the day's third message.
  EXPECT_EQ(messages[2], 10 * 3'600 + 194);  // 10:03:14

  // Nothing before the start of the 20th day before the end's day.
  const auto all = *f.store.events(featureDate(0), featureDate(featureMidnight));
  // Twenty full days of 20 events each, with the end's own day empty because the range stops at
  // its midnight.
  EXPECT_EQ(all.size(), 20u * 20u);
  EXPECT_GE(featureUnix(all.front().at), featureMidnight - 21 * 86'400);
  const auto span = **f.store.recordedSpan();
  // 21 days between the first and last recorded moments, one more than the 20 days of events
  // returned above.
  EXPECT_EQ(featureUnix(span.last) - featureUnix(span.first), 1'814'400);
}

TEST(SimulatedFeatureHistory, SensorChangesCarryTheStateInForce) {
  FeatureFixture f;
  core::SensorHistoryStore& sensors = f.store;
  const auto morning = *sensors.changes(featureDate(featureMidnight), featureDate(featureMidnight + 37'200));
  ASSERT_EQ(morning.size(), 2u);
  // Yesterday at 19:31:40, before the range begins. Its empty set says that nothing was in use at
  // midnight.
  EXPECT_EQ(featureUnix(morning[0].at), featureMidnight - 86'400 + 68'400 + 1'900);
  EXPECT_TRUE(morning[0].active.empty());
  // 10:00, inside a range that ends at 10:20. Camera and microphone start together, so they share
  // one change instead of giving two.
  EXPECT_EQ(featureUnix(morning[1].at), featureMidnight + 36'000);
  // The morning's video call: the call app's camera and microphone.
  EXPECT_EQ(morning[1].active, (std::set<core::SensorUse>{*core::SensorUse::fromCode("cam:Zoom"),
                                                          *core::SensorUse::fromCode("mic:Zoom")}));

  // Only what the live reader can see on Linux: the camera and the
  // microphone, each with the app that held it.
  const auto all = *sensors.changes(featureDate(featureMidnight - 3 * 86'400), featureDate(featureMidnight + 86'000));
  ASSERT_EQ(all.size(), 12u);
  for (const auto& change : all)
    for (const auto& use : change.active) {
      EXPECT_TRUE(use.sensor == core::PrivacySensor::camera || use.sensor == core::PrivacySensor::microphone)
          << use.code();
      EXPECT_TRUE(use.app) << use.code();
    }

  // Moving the clock back to 9:00 puts the 10:00 call in the future, so the latest change is again
  // last evening's.
  f.clock.set(featureDate(featureMidnight + 9 * 3'600));
  const auto latest = **f.store.latest();
  EXPECT_EQ(featureUnix(latest.at), featureMidnight - 86'400 + 68'400 + 1'900);
  // A range inside a quiet stretch still answers the state in force.
  EXPECT_EQ(sensors.changes(featureDate(featureMidnight + 1), featureDate(featureMidnight + 2))->size(), 1u);
}

TEST(SimulatedFeatureHistory, NotesStartAsTwoDemonstrationNotes) {
  FeatureFixture f;
  const auto first = *f.store.notes(featureDate(featureMidnight - 86'400), featureDate(featureMidnight + 86'400));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text, "Updated Visual Studio Code");
  // Sunday at 15:00; the second note is Monday at 9:30. Both lie inside the two-day range asked
  // for.
  EXPECT_EQ(featureUnix(first[0].at), featureMidnight - 32'400);
  EXPECT_EQ(first[1].text, "New dock on the desk");
  EXPECT_EQ(featureUnix(first[1].at), featureMidnight + 34'200);

  // Saving under an existing id replaces that note. With the other one removed, exactly one is
  // left; an added copy would make two.
  f.store.save(core::HistoryNote{first[0].id, first[0].at, "Updated the tools"});
  f.store.remove(first[1].id);
  const auto after = *f.store.notes(featureDate(featureMidnight - 86'400), featureDate(featureMidnight + 86'400));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].text, "Updated the tools");
  // The end is exclusive.
  EXPECT_TRUE(f.store.notes(featureDate(featureMidnight - 86'400), first[0].at)->empty());
  // Erasing the history keeps the notes.
  f.store.eraseAll();
  EXPECT_EQ(f.store.notes(featureDate(0), featureDate(featureMidnight + 86'400))->size(), 1u);
}

TEST(SimulatedActivitySources, UnlocksLogAndSensorReader) {
  const core::Date now = featureDate(featureMidnight);
  // The reading is copied out here, so it does not depend on the temporary source that produced
  // it.
  const auto reading = *SimulatedUnlocks().unlocks(now).reading();
  ASSERT_EQ(reading.unlocks.size(), 10u);
  // 27 hours before Monday's midnight is Saturday at 21:00. The failed attempt must come before
  // this password unlock, yet still inside the period the reading covers.
  EXPECT_EQ(featureUnix(reading.unlocks[4].at), featureMidnight - 27 * 3'600);
  EXPECT_EQ(reading.unlocks[4].method, core::UnlockMethod::password);
  ASSERT_EQ(reading.failures.size(), 1u);
  EXPECT_LT(reading.failures[0].at, reading.unlocks[4].at);
  EXPECT_GT(reading.failures[0].at, *reading.coveredFrom);
  EXPECT_GT(reading.unlocks.back().at, *reading.coveredFrom);
  // The log counts as read and holds nothing, which differs from a log that could not be read.
  EXPECT_EQ(SimulatedNotificationLog().read(now, now), core::NotificationLogReading::read({}));
  SimulatedSensorActivity sensors;
  EXPECT_TRUE(sensors.sensorsInUse().empty());
  EXPECT_EQ(sensors.read(now, now), std::vector<core::SensorChange>{});
}

}  // namespace feature_history_tests
}  // namespace ombrelith::simulated
