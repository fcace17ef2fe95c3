#include <gtest/gtest.h>

#include "Platform/MemoryInfo.h"

namespace ombrelith::platform {
namespace memory_info_tests {

TEST(MemoryInfo, LinesInBytes) {
  auto info = parseMemoryInfo(
      "MemTotal:       16384000 kB\n"
      "AnonPages:        4000 kB\n"
      "Active(file):     12 kB\n"
      "HugePages_Total:       3\n"
      "SwapTotal:     garbage kB\n"
      "Unknown:          7 kB\n");
  EXPECT_EQ(info.memTotal, 16'384'000ull * 1024);
  EXPECT_EQ(info.anonPages, 4000u * 1024);
  EXPECT_EQ(info.activeFile, 12u * 1024);
  EXPECT_EQ(info.swapTotal, std::nullopt);  // unreadable value
  EXPECT_EQ(info.memAvailable, std::nullopt);  // not written
  EXPECT_EQ(parseMemoryInfo("MemTotal: 99999999999999999999 kB\n").memTotal, std::nullopt);
}

TEST(MemoryInfo, StallFigures) {
  using Stall = std::optional<MemoryStall>;
  struct Case {
    const char* text;
    Stall stall;
  } cases[] = {
      {"some avg10=12.50 avg60=3.00 avg300=1.00 total=5\nfull avg10=2.25 avg60=0 avg300=0 total=1\n",
       MemoryStall{12.5, 2.25}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", MemoryStall{0, std::nullopt}},  // no "full" line
      {"full avg10=1.00 avg60=0 avg300=0 total=0\n", std::nullopt},
      {"some avg10=nan avg60=0 avg300=0 total=0\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMemoryStall(c.text), c.stall) << c.text;
  EXPECT_EQ(readMemoryStall(SystemRoots::under("/nonexistent")), std::nullopt);
}

}  // namespace memory_info_tests
}  // namespace ombrelith::platform
