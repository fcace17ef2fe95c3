/*
 * Checks what the record source interfaces provide on their own, by calling small subclasses
 * through base-class references. Snapshots travel from a broadcaster through a subscribed stream,
 * while process readings come back directly as an expected vector. The remaining tests pin which
 * notification permissions count as off and how sampling errors compare and print.
 */
#include <gtest/gtest.h>

#include "Core/Records/ProcessSource.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Records/Stores.h"

namespace ombrelith::core {
namespace sources_tests {

// A snapshot source that supplies only the two required calls, as the
// simulated one does: the detail switches fall back to doing nothing.
class MinimalSnapshotSource : public SnapshotSource {
 public:
  LatestValueStream<SharedSnapshot> snapshots(LatestValueCallback onArrival) override {
    return hub.subscribe(std::move(onArrival));
  }
  void setCadence(SamplingCadence c) override { cadence = c; }
  LatestValueBroadcaster<SharedSnapshot> hub;
  SamplingCadence cadence = SamplingCadence::idle;
};

TEST(Sources, SnapshotSourceWithOnlyRequiredCallsIsComplete) {
  MinimalSnapshotSource source;
  // The base reference is needed for snapshots() below: a default argument comes from the static
  // type, and the override declares none.
  SnapshotSource& any = source;
  any.setSensorDemand(true);
  any.setSystemDetail(true);
  any.setVisibleInterval(std::chrono::seconds(3));
  any.setGPUDetail(true);
  any.setCadence(SamplingCadence::visible);
  EXPECT_EQ(source.cadence, SamplingCadence::visible);

  Snapshot s;
  s.processCount = 4;
  // Published before anyone subscribes, so the test needs the broadcaster to hand its latest value
  // to a late subscriber.
  source.hub.publish(std::make_shared<const Snapshot>(s));
  auto stream = any.snapshots();
  auto got = stream.tryNext();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, s);
}

// A process source that cannot skip usage answers with full readings.
class FullProcessSource : public ProcessSource {
 public:
  std::expected<std::vector<ProcessReading>, SamplingError> sample() override {
    ProcessReading r;
    r.pid = 42;
    r.name = "worker";
    r.cpuTime = std::chrono::seconds(2);
    r.isComplete = true;
    return std::vector{r};
  }
};

TEST(Sources, ProcessSourceWithoutSkippingGivesFullReadings) {
  FullProcessSource source;
  ProcessSource& any = source;
  // The subclass does not override this call, so the base has to fall back on sample(). Pid 42 is
  // both the one passed in and the one read, and its two seconds of processor time must survive.
  auto readings = any.sampleSkippingUsage({42});
  ASSERT_TRUE(readings);
  ASSERT_EQ(readings->size(), 1u);
  EXPECT_TRUE(readings->front().isComplete);
  EXPECT_EQ(readings->front().cpuTime, std::chrono::seconds(2));
}

TEST(Sources, NotificationPermissionIsOffUnlessAllowed) {
  EXPECT_FALSE(isOff(NotificationPermission::allowed));
  EXPECT_TRUE(isOff(NotificationPermission::denied));
  EXPECT_TRUE(isOff(NotificationPermission::notDetermined));
}

TEST(Sources, SamplingErrorComparesCaseAndValuesAndDescribesItself) {
  EXPECT_EQ(SamplingError::kernel(5), SamplingError::kernel(5));
  EXPECT_NE(SamplingError::kernel(5), SamplingError::kernel(6));
  // Each unequal pair differs in one part, first the name and then the number, so neither can be
  // left out of the comparison.
  EXPECT_NE(SamplingError::sysctl("hw.memsize", 2), SamplingError::sysctl("hw.pagesize", 2));
  EXPECT_NE(SamplingError::sysctl("hw.memsize", 2), SamplingError::sysctl("hw.memsize", 3));
  EXPECT_EQ(SamplingError::kernel(5).describe(), "kernel(5)");
  EXPECT_EQ(SamplingError::sysctl("NET_RT_IFLIST2", 12).describe(), "sysctl(name: \"NET_RT_IFLIST2\", errno: 12)");
}

}  // namespace sources_tests
}  // namespace ombrelith::core
