#include <gtest/gtest.h>

#include "Platform/DeviceUse.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace device_use_tests {

SystemRoots deviceUseRoots(const char* name) { return SystemRoots::under(testing::fixtures / "device-use" / name); }

TEST(DeviceUse, AProcessHoldingAVideoNodeMeansTheCameraIsInUse) {
  EXPECT_TRUE(anyProcessHoldsDevice("/dev/video", deviceUseRoots("camera")));
  EXPECT_FALSE(anyProcessHoldsDevice("/dev/video", deviceUseRoots("quiet"))) << "/dev/videoless is no video node";
  EXPECT_FALSE(anyProcessHoldsDevice("/dev/video", SystemRoots::under("/nonexistent")));
}

TEST(DeviceUse, OnlyARunningCaptureStreamMeansTheMicrophoneIsInUse) {
  EXPECT_TRUE(anyCaptureStreamRunning(deviceUseRoots("camera"))) << "the second card's second substream";
  EXPECT_FALSE(anyCaptureStreamRunning(deviceUseRoots("quiet")))
      << "a running playback stream and a prepared capture stream do not count";
  EXPECT_FALSE(anyCaptureStreamRunning(SystemRoots::under("/nonexistent")));
}

TEST(DeviceUse, TheHoldersOfAVideoNodeAndTheAppsTheyBelongTo) {
  EXPECT_FALSE(processesHoldingDevice("/dev/video", deviceUseRoots("camera")).empty());
  EXPECT_TRUE(processesHoldingDevice("/dev/video", deviceUseRoots("quiet")).empty());

  testing::TestFolder folder;
  folder.write("proc/42/cgroup",
               "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Cheese-42.scope\n");
  folder.write("proc/42/comm", "cheese\n");
  folder.write("proc/43/cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
  folder.write("proc/43/comm", "arecord\n");
  const auto roots = SystemRoots::under(folder.path());
  EXPECT_EQ(processAppIdentity(42, roots), "org.gnome.Cheese");
  EXPECT_EQ(processAppIdentity(43, roots), "other:arecord");
  EXPECT_EQ(processAppIdentity(44, roots), std::nullopt);
}

}  // namespace device_use_tests
}  // namespace ombrelith::platform
