/*
 * Covers the parts that decide when the widget's file is worth writing, with no file involved.
 * WidgetThrottle answers through decide but changes only through recordWrite, so a caller has to
 * report each write it carries out; WidgetPublishPolicy judges whether two records differ enough
 * to matter; MinuteMeans folds readings into one mean per minute. Every time is passed in, which
 * lets the tests land on interval boundaries and step backwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Readouts/WidgetThrottle.h"

namespace ombrelith::readouts {
namespace widget_throttle_tests {

using Decision = WidgetThrottle::Decision;

// On a minute's start, so that readings 0 to 59 s after it share a minute.
core::Date throttleTime(double seconds) { return core::dateFromReference(820'000'020 + seconds); }

// With a memory total of 100, one byte is one percentage point, so the memory cases below can be
// read directly. Two apps are the least that can swap places.
WidgetSnapshot throttleRecord(double cpu = 20) {
  WidgetSnapshot r;
  r.cpuPercent = cpu;
  r.memoryUsedBytes = 50;
  r.memoryTotalBytes = 100;
  r.topApps = {{"Firefox", std::nullopt, 10, 1}, {"make", std::nullopt, 5, 1}};
  return r;
}

TEST(WidgetThrottle, WalkThroughOneHour) {
  WidgetThrottle throttle;
  struct Step {
    double at;
    double cpu;
    Decision decision;
    const char* why;
  };
  // Each row relies on the writes recorded by the rows above it, so the order cannot change. The
  // row at 900 s has the same figures as the write at 60 s; it goes out only because that write
  // was never followed by a reload.
  const std::vector<Step> steps{
      {0, 20, Decision::writeAndReload, "nothing written yet"},
      {30, 20, Decision::skip, "under 60 s since the write"},
      {60, 26, Decision::write, "CPU 6 points higher, reload not yet allowed"},
      {900, 26, Decision::writeAndReload, "reload allowed, the write at 60 not yet reloaded"},
      {960, 26, Decision::skip, "nothing changed, nothing pending"},
      {2700, 26, Decision::writeAndReload, "heartbeat 1800 s after the write at 900"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.why);
    const auto candidate = throttleRecord(step.cpu);
    const auto decision = throttle.decide(candidate, throttleTime(step.at));
    EXPECT_EQ(decision, step.decision);
    // A skipped candidate must leave no trace: later ones are compared with the last record
    // written, not the last one seen.
    if (decision != Decision::skip)
      throttle.recordWrite(candidate, throttleTime(step.at), decision == Decision::writeAndReload);
  }
  EXPECT_EQ(throttle.lastWriteAt(), throttleTime(2700));
  EXPECT_EQ(throttle.lastReloadAt(), throttleTime(2700));
}

TEST(WidgetThrottle, WriteIntervalBoundaryAndClockGoingBack) {
  WidgetThrottle throttle;
  throttle.recordWrite(throttleRecord(20), throttleTime(1000), true);
  const auto changed = throttleRecord(60);
  EXPECT_EQ(throttle.decide(changed, throttleTime(1059.9)), Decision::skip);
  // The interval's end counts as due: 1060 - 1000 is exactly 60 s. The reload of the same age is
  // still held back by its own 900 s.
  EXPECT_EQ(throttle.decide(changed, throttleTime(1060)), Decision::write);
  EXPECT_FALSE(throttle.isDue(throttleTime(900)));  // behind the last write
  EXPECT_EQ(throttle.decide(changed, throttleTime(900)), Decision::skip);
  // Still due after the decisions above, since asking for a decision records nothing.
  EXPECT_TRUE(throttle.isDue(throttleTime(1060)));
}

TEST(WidgetThrottle, MeaningfulChanges) {
  const WidgetPublishPolicy policy;
  const auto old = throttleRecord(20);
  auto withBattery = [](WidgetSnapshot r, double percent, bool charging, bool onAC) {
    r.battery = WidgetSnapshot::Battery{percent, charging, onAC};
    return r;
  };
  struct Case {
    const char* name;
    WidgetSnapshot from;
    WidgetSnapshot to;
    bool changed;
  };
  std::vector<Case> cases;
  // Copies the starting record, applies the change to the copy and stores both, so each case
  // differs from its start only in what its lambda touches.
  auto edit = [&](const char* name, auto change, bool changed, WidgetSnapshot from = throttleRecord(20)) {
    WidgetSnapshot to = from;
    change(to);
    cases.push_back({name, from, to, changed});
  };
  edit(
      "CPU 5 points", [](auto& r) { r.cpuPercent += 5; }, true);
  edit(
      "CPU 4.99 points", [](auto& r) { r.cpuPercent += 4.99; }, false);
  // The difference from 20 is NaN too and reaches no threshold, so it does not count as a change.
  edit(
      "CPU not a number", [](auto& r) { r.cpuPercent = std::nan(""); }, false);
  edit(
      "memory 2 points", [](auto& r) { r.memoryUsedBytes = 52; }, true);
  edit(
      "memory 1 point", [](auto& r) { r.memoryUsedBytes = 51; }, false);
  edit(
      "pressure", [](auto& r) { r.memoryPressure = core::MemoryPressure::warning; }, true);
  // An absent GPU figure is treated as 0: a step to 4 stays under the 5 points needed, a step to 5
  // reaches them.
  edit(
      "GPU from absent to 4", [](auto& r) { r.gpuPercent = 4; }, false);
  edit(
      "GPU from absent to 5", [](auto& r) { r.gpuPercent = 5; }, true);
  edit(
      "battery appears", [&](auto& r) { r = withBattery(r, 80, false, false); }, true);
  // Without a battery the GPU's jump to 90 would count, as the case of 5 shows. With one in the
  // record the GPU is ignored, and half a point is below the battery's threshold of 1.
  edit(
      "battery half a point, GPU 90 points",
      [&](auto& r) {
        r.battery->percent = 80.5;
        r.gpuPercent = 90;
      },
      false, withBattery(old, 80, false, false));
  edit(
      "battery one point", [](auto& r) { r.battery->percent = 81; }, true, withBattery(old, 80, false, false));
  edit(
      "starts charging", [](auto& r) { r.battery->isCharging = true; }, true, withBattery(old, 80, false, false));
  edit(
      "adapter plugged in", [](auto& r) { r.battery->onAC = true; }, true, withBattery(old, 80, false, false));
  edit(
      "top apps swap", [](auto& r) { std::swap(r.topApps[0], r.topApps[1]); }, true);
  edit(
      "top app leaves", [](auto& r) { r.topApps.pop_back(); }, true);
  // Top apps are compared by name and position alone; their figures move too often to be worth a
  // write each.
  edit(
      "same top apps, other figures and bundle",
      [](auto& r) {
        r.topApps[0].cpuPercent = 90;
        r.topApps[0].bundleID = "org.mozilla.firefox";
      },
      false);
  // The time differs in nearly every snapshot, so counting it would defeat the throttle. The day's
  // figures have their own way out through the feed's updateToday.
  edit(
      "time, history and today",
      [](auto& r) {
        r.updatedAt += std::chrono::hours(1);
        r.cpuHistory = {1, 2, 3};
        r.today = WidgetSnapshot::Today{};
      },
      false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(policy.changedMeaningfully(c.from, c.to), c.changed);
  }
}

TEST(WidgetThrottle, StandardPolicy) {
  const auto standard = WidgetPublishPolicy::standard();
  // The defaults are the standard policy, so the cases above, which use a default one, test the
  // standard thresholds.
  EXPECT_EQ(standard, WidgetPublishPolicy{});
  EXPECT_EQ(standard.minimumWriteInterval, 60);
  EXPECT_EQ(standard.heartbeat, 1800);
  EXPECT_EQ(standard.minimumReloadInterval, 900);
  EXPECT_EQ(standard.cpuPoints, 5);
  EXPECT_EQ(standard.memoryPoints, 2);
  EXPECT_EQ(standard.batteryPoints, 1);
}

TEST(MinuteMeans, FoldsReadingsPerMinute) {
  MinuteMeans means(30);
  EXPECT_TRUE(means.withCurrent().empty());
  means.add(10, throttleTime(0));
  EXPECT_EQ(means.withCurrent(), std::vector<double>{10});
  means.add(20, throttleTime(20));
  means.add(30, throttleTime(40));
  means.add(50, throttleTime(60));
  // The first minute closes only when the reading at 60 s arrives: (10 + 20 + 30) / 3 = 20. The 50
  // belongs to the minute still open, which only withCurrent includes.
  EXPECT_EQ(means.points(), std::vector<double>{20});
  EXPECT_EQ(means.withCurrent(), (std::vector<double>{20, 50}));

  // A gap leaves no entry, and a step back to an earlier minute closes the
  // current one too.
  means.add(70, throttleTime(600));
  means.add(90, throttleTime(0));
  // The 90 falls in the same minute as the first readings but does not reopen it; the closed mean
  // of 20 stays and 90 starts a new entry.
  EXPECT_EQ(means.points(), (std::vector<double>{20, 50, 70}));
  EXPECT_EQ(means.withCurrent(), (std::vector<double>{20, 50, 70, 90}));
}

TEST(MinuteMeans, KeepsTheNewestMinutes) {
  MinuteMeans means(30);
  for (int minute = 0; minute <= 35; ++minute) means.add(minute, throttleTime(minute * 60.0));
  // Minutes 0 to 34 are finished; the newest 30 of them stay.
  ASSERT_EQ(means.points().size(), 30u);
  // 35 finished minutes with room for 30: minutes 0 to 4 are dropped.
  EXPECT_EQ(means.points().front(), 5);
  EXPECT_EQ(means.points().back(), 34);
  const auto current = means.withCurrent();
  ASSERT_EQ(current.size(), 30u);
  // The open minute counts towards the limit here: 30 finished ones plus minute 35 make 31, so
  // minute 5 goes as well.
  EXPECT_EQ(current.front(), 6);
  EXPECT_EQ(current.back(), 35);
}

// Converting a double outside an integer's range is undefined in C++, so such dates need handling
// before they become a minute number. The three must also land in different minutes, or their
// readings would merge into a mean.
TEST(MinuteMeans, DatesBeyondAnyCalendarDoNotOverflow) {
  MinuteMeans means(3);
  means.add(1, core::dateFromReference(std::nan("")));
  means.add(2, core::dateFromReference(1e300));
  means.add(3, core::dateFromReference(-1e300));
  EXPECT_EQ(means.withCurrent(), (std::vector<double>{1, 2, 3}));
}

}  // namespace widget_throttle_tests
}  // namespace ombrelith::readouts
