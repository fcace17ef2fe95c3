#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Alerts/ActivityRecorder.h"

namespace ombrelith::alerts {
namespace activity_recorder_tests {

core::Date unixTime(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

core::AppAggregate appReading(std::string id, double cpu, std::uint64_t memory,
                              std::optional<double> netIn = std::nullopt) {
  core::AppAggregate aggregate;
  aggregate.app = {id, id, std::nullopt, "app", core::AppIdentity::Kind::app};
  aggregate.cpuPercent = cpu;
  aggregate.memoryBytes = memory;
  aggregate.diskWriteBPS = cpu * 1000;
  aggregate.netInBPS = netIn;
  return aggregate;
}

core::Snapshot snapshotAt(double seconds, std::vector<core::AppAggregate> apps) {
  core::Snapshot snapshot;
  snapshot.at = unixTime(seconds);
  snapshot.apps = std::move(apps);
  return snapshot;
}

TEST(ActivityRecorder, AveragesEachAppOverItsBucket) {
  ActivityRecorder recorder;
  EXPECT_FALSE(recorder.add(snapshotAt(12, {appReading("com.b", 10, 1, 1000.0), appReading("com.a", 1, 7)}), true, {}));
  EXPECT_TRUE(recorder.completedHistories().empty());
  EXPECT_FALSE(recorder.add(snapshotAt(14, {appReading("com.b", 20, 2)}), true, {}));
  EXPECT_FALSE(recorder.add(snapshotAt(14.5, {appReading("com.b", 30, 3)}), true, {}));
  EXPECT_TRUE(recorder.add(snapshotAt(15, {appReading("com.b", 0, 0)}), true, {}));

  const auto histories = recorder.completedHistories();
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[0].app.id, "com.a");  // by id, whatever the snapshot order
  const auto& point = histories[1].points.at(0);
  EXPECT_DOUBLE_EQ(core::ReferenceClock::toUnixSeconds(point.at), (12 + 14 + 14.5) / 3);
  EXPECT_DOUBLE_EQ(point.cpuPercent, 20);
  EXPECT_EQ(point.memoryBytes, 2u);
  EXPECT_EQ(point.netInBPS, 1000.0);  // averaged over the one reading that had it
  EXPECT_FALSE(point.netOutBPS);
}

TEST(ActivityRecorder, HalfByteRoundsUp) {
  ActivityRecorder recorder;
  recorder.add(snapshotAt(10, {appReading("com.a", 10, 1)}), true, {});
  recorder.add(snapshotAt(11, {appReading("com.a", 20, 2)}), true, {});
  recorder.add(snapshotAt(15, {}), true, {});
  const auto point = recorder.completedHistories().at(0).points.at(0);
  EXPECT_EQ(point.memoryBytes, 2u);
  EXPECT_DOUBLE_EQ(point.cpuPercent, 15);
}

TEST(ActivityRecorder, LeavesOutTheMachineMutedAppsAndEverythingWhenNotTracking) {
  auto system = appReading("system", 50, 1);
  system.app = core::AppIdentity::system();
  auto others = appReading("system:otherUsers", 50, 1);
  others.app.kind = core::AppIdentity::Kind::system;

  ActivityRecorder recorder;
  recorder.add(snapshotAt(10, {system, others, appReading("com.muted", 1, 1), appReading("com.a", 1, 1)}), true,
               {"com.muted"});
  recorder.add(snapshotAt(15, {}), true, {});
  ASSERT_EQ(recorder.tracks().size(), 1u);
  EXPECT_TRUE(recorder.tracks().contains("com.a"));

  ActivityRecorder idle;
  idle.add(snapshotAt(10, {appReading("com.a", 1, 1)}), false, {});
  EXPECT_TRUE(idle.add(snapshotAt(15, {appReading("com.a", 1, 1)}), false, {}));
  EXPECT_TRUE(idle.completedHistories().empty());
}

TEST(ActivityRecorder, ClockGoingBackDropsOpenSumsAndLaterPoints) {
  ActivityRecorder recorder;
  recorder.add(snapshotAt(100, {appReading("com.a", 1, 1), appReading("com.b", 1, 1)}), true, {});
  recorder.add(snapshotAt(105, {appReading("com.a", 1, 1)}), true, {});  // closes 100: both get a point
  recorder.add(snapshotAt(110, {appReading("com.a", 1, 1)}), true, {});  // closes 105: com.a again
  recorder.add(snapshotAt(111, {appReading("com.a", 9, 9)}), true, {});  // open sums
  EXPECT_FALSE(recorder.add(snapshotAt(51, {}), true, {}));
  EXPECT_TRUE(recorder.tracks().empty());  // every point was after 51 s
  EXPECT_FALSE(recorder.add(snapshotAt(52, {}), true, {}));
  EXPECT_TRUE(recorder.add(snapshotAt(55, {}), true, {}));
  EXPECT_TRUE(recorder.tracks().empty());  // the discarded sums left no point

  ActivityRecorder partial;
  partial.add(snapshotAt(100, {appReading("com.a", 1, 1)}), true, {});
  partial.add(snapshotAt(105, {appReading("com.a", 1, 1)}), true, {});
  partial.add(snapshotAt(110, {}), true, {});
  partial.add(snapshotAt(104, {}), true, {});  // keeps the point of 100 s, drops that of 105 s
  ASSERT_EQ(partial.tracks().at("com.a").series.size(), 1u);
}

TEST(ActivityRecorder, PruneBoundsByAgeAndCount) {
  ActivityRecorder many;
  for (int i = 0; i <= 6; ++i) many.add(snapshotAt(100 + 5 * i, {appReading("com.a", 1, 1)}), true, {});
  ASSERT_EQ(many.tracks().at("com.a").series.size(), 6u);
  many.prune(unixTime(110), 0);  // two older than the cutoff, then keep one
  ASSERT_EQ(many.tracks().at("com.a").series.size(), 1u);
  EXPECT_DOUBLE_EQ(core::ReferenceClock::toUnixSeconds(many.tracks().at("com.a").series.point(0).at), 125);
  many.prune(unixTime(1000), 10);
  EXPECT_TRUE(many.tracks().empty());
}

TEST(ActivityRecorder, RejectsDatesNoClockGives) {
  ActivityRecorder recorder;
  EXPECT_FALSE(ActivityRecorder::bucketIndex(core::dateFromReference(std::nan(""))));
  EXPECT_FALSE(ActivityRecorder::bucketIndex(core::dateFromReference(1e300)));
  EXPECT_EQ(ActivityRecorder::bucketIndex(unixTime(-0.5)), -1);
  EXPECT_FALSE(recorder.add(snapshotAt(std::numeric_limits<double>::infinity(), {}), true, {}));
  EXPECT_FALSE(recorder.openBucket());
}

}  // namespace activity_recorder_tests
}  // namespace ombrelith::alerts
