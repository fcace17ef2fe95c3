#include <gtest/gtest.h>

#include "Platform/NvidiaManagement.h"

namespace ombrelith::platform {
namespace nvidia_management_tests {

TEST(NvidiaManagement, MissingLibraryIsAReason) {
  auto loaded = NvidiaManagement::load("/nonexistent/libnvidia-ml.so.1");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "NVIDIA's management library (/nonexistent/libnvidia-ml.so.1) is not installed");
  // A library without its functions (the C library itself).
  auto wrong = NvidiaManagement::load("libc.so.6");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "NVIDIA's management library (libc.so.6) lacks the functions this app reads");
}

TEST(NvidiaManagement, StandInLibrary) {
#ifndef OMBRELITH_STANDIN_NVML
  // The build defines the macro as the library to load; without it the test is skipped, not
  // failed.
  GTEST_SKIP() << "the stand-in NVIDIA library was not built";
#else
  auto loaded = NvidiaManagement::load(OMBRELITH_STANDIN_NVML);
  ASSERT_TRUE(loaded) << loaded.error();
  auto devices = (*loaded)->devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "NVIDIA GeForce RTX 4060");
  EXPECT_EQ(devices[0].utilizationPercent, 42);
  EXPECT_EQ(devices[0].memoryUsedBytes, std::uint64_t{1} << 30);
  EXPECT_EQ((*loaded)->processUtilization(), (std::unordered_map<std::int32_t, double>{{1500, 40}, {1600, 10}}));
#endif
}

}  // namespace nvidia_management_tests
}  // namespace ombrelith::platform
