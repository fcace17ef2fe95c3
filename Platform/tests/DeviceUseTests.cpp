#include <gtest/gtest.h>

#include "Platform/DeviceUse.h"
#include "Testing/Fixtures.h"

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

}  // namespace device_use_tests
}  // namespace ombrelith::platform
