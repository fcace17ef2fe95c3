/*
 * Checks how a hotspot session counts data and when it ends. update() reports whether the computer
 * is on a hotspot, whether reduced data use is asked for, and the time; observe() then adds a
 * snapshot's traffic, as rate times interval, to the session and to the recent use per app. The
 * time away decides what a return does: 10 minutes resume the session, 20 start a new one.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <chrono>

#include "UI/Pages/Metrics/HotspotCard.h"

namespace ombrelith::ui {
namespace hotspot_use_tests {

using std::chrono::minutes;
using std::chrono::seconds;

core::Snapshot hotspotTraffic(double interval, double appBytesPerSecond) {
  core::Snapshot snapshot;
  snapshot.interval = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(interval));
  snapshot.system.network.inBPS = 1000;
  snapshot.system.network.outBPS = 0;
  core::AppAggregate app;
  app.app = {"com.example.sync", "Sync"};
  app.netInBPS = appBytesPerSecond;
  app.netOutBPS = 0;
  snapshot.apps.push_back(app);
  return snapshot;
}

TEST(HotspotModelTest, AQuickReturnResumesTheSessionALateOneStartsAfresh) {
  HotspotModel model;
  QSignalSpy changes(&model, &HotspotModel::changed);
  const auto t0 = core::dateFromReference(1'000'000);
  model.update(true, false, t0);
  ASSERT_TRUE(model.session());
  model.observe(hotspotTraffic(120, 10));  // at most 60 seconds count
  // The system's 1000 bytes per second over the 60 seconds that count; the app's 10 per second
  // make the 600 checked further down.
  EXPECT_DOUBLE_EQ(model.session()->totalBytes, 60'000);

  model.update(false, false, t0 + minutes(5));
  model.observe(hotspotTraffic(1, 10));  // away: nothing counts
  // The app's 600 bytes are held back while away, not dropped: the same call hands them out after
  // the return.
  EXPECT_TRUE(model.takeRecent().empty());
  model.update(true, false, t0 + minutes(15));  // 10 minutes away
  EXPECT_EQ(model.session()->start, t0);
  EXPECT_DOUBLE_EQ(model.session()->totalBytes, 60'000);
  const auto recent = model.takeRecent();  // usage from before leaving
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_DOUBLE_EQ(recent[0].bytes, 600);

  model.update(false, false, t0 + minutes(16));
  model.update(true, false, t0 + minutes(36));  // 20 minutes away
  EXPECT_EQ(model.session()->start, t0 + minutes(36));
  EXPECT_DOUBLE_EQ(model.session()->totalBytes, 0);

  // The same state again announces nothing; asking for reduced data use does.
  const auto before = changes.count();
  // The signal count is compared with an earlier one, so the changes announced above don't matter
  // here.
  model.update(true, false, t0 + minutes(37));
  EXPECT_EQ(changes.count(), before);
  model.update(true, true, t0 + minutes(38));
  EXPECT_EQ(changes.count(), before + 1);
  // A change of the data mode alone must not restart the session.
  EXPECT_EQ(model.session()->start, t0 + minutes(36));
}

TEST(HotspotModelTest, ExplanationFollowsLowDataMode) {
  const core::HotspotSession session(core::dateFromReference(0));
  EXPECT_NE(HotspotTexts::explanation(session, false).find("Ombrelith alerts you"), std::string::npos);
  EXPECT_NE(HotspotTexts::explanation(session, true).find("asks for reduced data use"), std::string::npos);
}

}  // namespace hotspot_use_tests
}  // namespace ombrelith::ui
