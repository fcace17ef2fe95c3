/*
 * Checks when the network recorder writes a change of connection and when it takes a Wi-Fi
 * reading. Path changes, sleep and snapshots are fed in by hand with their own times, and the rows
 * are read from the fake history. The recorder remembers the last state it was told: a new row
 * depends on how the next state differs from it, and readings stop while it is offline. A history
 * must be attached before anything is saved, though a state told earlier is kept and written by
 * the attach.
 */
#include <gtest/gtest.h>

#include "FakeHistory.h"
#include "Recorders/NetworkRecorder.h"

namespace ombrelith::recorders {
namespace network_recorder_tests {

using State = sampling::ExpensiveNetworkWatcher::State;
using core::NetworkKind;

// The base divides evenly by 60 (13,333,334 minutes), so offsets 0 to 59 share one minute, 60 to
// 119 the next, and 120 starts a third.
core::Date netAt(double seconds) { return core::dateFromReference(800'000'040 + seconds); }  // a whole minute

// The third flag follows from the kind, so it is false for an offline path and true for the
// others.
State path(NetworkKind kind, std::optional<std::string> interface, bool expensive = false) {
  return {expensive, false, kind != NetworkKind::offline, kind, std::move(interface)};
}

struct NetworkRecorderFixture {
  core::ManualClock clock{netAt(0)};
  std::optional<core::NetworkDetails::WiFi> link = core::NetworkDetails::WiFi{-60, -92, 866.7, 36, std::nullopt};
  // Counts how often the recorder asked for the link, which shows a reading that was tried but
  // left no row.
  int wifiReads = 0;
  NetworkRecorder recorder{[this] {
                             ++wifiReads;
                             return link;
                           },
                           clock};
  std::shared_ptr<testing::FakeHistory> history = std::make_shared<testing::FakeHistory>();

  // Drops the times, so a test can compare the order of kinds and interfaces alone.
  std::vector<std::pair<NetworkKind, std::optional<std::string>>> kinds() const {
    std::vector<std::pair<NetworkKind, std::optional<std::string>>> found;
    for (const auto& change : history->networkChanges) found.emplace_back(change.kind, change.interface);
    return found;
  }
  core::Snapshot snapshotAt(double seconds) const {
    core::Snapshot snapshot;
    snapshot.at = netAt(seconds);
    return snapshot;
  }
};

TEST(NetworkRecorder, RecordsChangesOfKindOrInterfaceOnly) {
  NetworkRecorderFixture f;
  f.recorder.attach(f.history);
  f.recorder.pathChanged(State::initial(), netAt(0));  // the watcher's placeholder
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(1));
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0", true), netAt(2));  // only a flag differs
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan1"), netAt(3));
  f.recorder.pathChanged(path(NetworkKind::ethernet, "wlan1"), netAt(4));
  f.recorder.pathChanged(path(NetworkKind::offline, std::nullopt), netAt(5));
  f.recorder.pathChanged(path(NetworkKind::offline, std::nullopt), netAt(6));
  using P = std::pair<NetworkKind, std::optional<std::string>>;
  // Seven calls give four rows: the placeholder, the changed flag and the repeated offline state
  // add none. A new interface alone is enough for a row, and so is a new kind on the same
  // interface.
  EXPECT_EQ(f.kinds(), (std::vector<P>{{NetworkKind::wifi, "wlan0"},
                                       {NetworkKind::wifi, "wlan1"},
                                       {NetworkKind::ethernet, "wlan1"},
                                       {NetworkKind::offline, std::nullopt}}));
  EXPECT_EQ(f.history->networkChanges[0].at, netAt(1));
}

TEST(NetworkRecorder, BeforeAttachTheStateIsRememberedAndSavedByTheAttach) {
  NetworkRecorderFixture f;
  f.recorder.pathChanged(path(NetworkKind::ethernet, "eth0"), netAt(1));
  f.recorder.recordAsleep(netAt(2));  // no store: nothing, and the state stays
  EXPECT_EQ(f.recorder.last()->kind, NetworkKind::ethernet);
  f.clock.set(netAt(30));
  // The row carries the clock's time at the attach, 30, not the time 1 at which the path was
  // reported.
  f.recorder.attach(f.history);
  ASSERT_EQ(f.history->networkChanges.size(), 1u);
  EXPECT_EQ(f.history->networkChanges[0], (core::NetworkChange{netAt(30), NetworkKind::ethernet, "eth0"}));
  // A history that keeps no network rows leaves the recorder without a store.
  f.recorder.attach(std::make_shared<testing::BareHistory>());
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(40));
  EXPECT_EQ(f.history->networkChanges.size(), 1u);
}

TEST(NetworkRecorder, SleepIsRecordedOnceAndWakeRecordsThePathAgain) {
  NetworkRecorderFixture f;
  f.recorder.attach(f.history);
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(1));
  f.recorder.recordAsleep(netAt(2));
  f.recorder.recordAsleep(netAt(3));
  // The path is the same as before sleep, yet it is written again because the last state is now
  // asleep.
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(100));  // at wake
  using P = std::pair<NetworkKind, std::optional<std::string>>;
  EXPECT_EQ(f.kinds(),
            (std::vector<P>{
                {NetworkKind::wifi, "wlan0"}, {NetworkKind::asleep, std::nullopt}, {NetworkKind::wifi, "wlan0"}}));
}

TEST(NetworkRecorder, OneWiFiReadingPerMinuteAndNoneWhileOffline) {
  NetworkRecorderFixture f;
  f.recorder.record(f.snapshotAt(0));  // no store yet
  EXPECT_EQ(f.wifiReads, 0);
  f.recorder.attach(f.history);
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(0));
  // The snapshot refused before the attach did not use up this minute, so the first one here is
  // read. Those at 1 and 59 fall in the same minute and are skipped.
  for (double s : {0.0, 1.0, 59.0}) f.recorder.record(f.snapshotAt(s));
  EXPECT_EQ(f.wifiReads, 1);
  ASSERT_EQ(f.history->wifi.size(), 1u);
  EXPECT_EQ(f.history->wifi[0], (core::WiFiReading{netAt(0), -60, -92, 866.7, 36}));

  f.recorder.pathChanged(path(NetworkKind::offline, std::nullopt), netAt(61));
  // Offline snapshots do not use up their minute either. Offsets 62 and 71 share the minute from
  // 60 to 119, and the later one can still be read.
  f.recorder.record(f.snapshotAt(62));
  EXPECT_EQ(f.wifiReads, 1);
  f.recorder.pathChanged(path(NetworkKind::wifi, "wlan0"), netAt(70));
  f.recorder.record(f.snapshotAt(71));  // the same minute, not read while offline: read now
  EXPECT_EQ(f.wifiReads, 2);

  f.link.reset();  // no Wi-Fi link: the minute is spent without a row
  // The link is asked for once and has nothing to give. The snapshot at 126 is in the same minute
  // and does not try again, so the reads go from 2 to 3 while the rows stay at 2.
  f.recorder.record(f.snapshotAt(125));
  f.recorder.record(f.snapshotAt(126));
  EXPECT_EQ(f.wifiReads, 3);
  EXPECT_EQ(f.history->wifi.size(), 2u);

  // A time beyond any minute count reads nothing.
  core::Snapshot odd;
  odd.at = core::dateFromReference(std::numeric_limits<double>::infinity());
  f.recorder.record(odd);
  EXPECT_EQ(f.wifiReads, 3);
}

}  // namespace network_recorder_tests
}  // namespace ombrelith::recorders
