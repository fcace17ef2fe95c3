#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "Sampling/GPUMath.h"
#include "Sampling/GPUSampler.h"
#include "SamplerLog.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace gpu_sampler_tests {

using ombrelith::testing::fixtures;

TEST(GPUMath, Stats) {
  struct Case {
    std::optional<double> busy;
    std::optional<double> utilisation;
  } cases[] = {{37, 37}, {120, 100}, {-3, 0}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    auto stats = GPUMath::stats("GPU", {c.busy, 1024});
    ASSERT_EQ(stats.has_value(), c.utilisation.has_value());
    if (stats) {
      EXPECT_EQ(stats->utilizationPercent, *c.utilisation);
    }
  }
  EXPECT_EQ(GPUMath::stats("Radeon", {50, std::nullopt}), (core::GPUStats{"Radeon", 50, std::nullopt}));
}

TEST(GPUMath, Creator) {
  using Creator = std::optional<std::pair<std::int32_t, std::string>>;
  struct Case {
    const char* text;
    Creator expected;
  } cases[] = {
      {"pid 123, WindowServer", Creator{{123, "WindowServer"}}},
      {"pid 45", Creator{{45, ""}}},
      {"pid 7abc", Creator{{7, "abc"}}},
      {"PID 123, x", std::nullopt},
      {"pid , x", std::nullopt},
      {"pid 12345678901, x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GPUMath::creator(c.text), c.expected) << c.text;
}

TEST(GPUMath, ProcessTimes) {
  auto client = [](std::int32_t pid, std::string id, std::map<std::string, std::uint64_t> engines,
                   std::optional<std::string> slot = "0000:01:00.0") {
    return platform::DrmClient{pid, std::move(id), std::move(slot), std::move(engines)};
  };
  std::vector<platform::DrmClient> clients{
      client(123, "1", {{"gfx", 5}}),
      client(123, "2", {{"gfx", 3}, {"compute", 4}}),  // two clients of one process add up
      client(123, "2", {{"gfx", 3}, {"compute", 4}}),  // the same client through a second descriptor
      client(200, "3", {}),                            // no engine time: listed with 0
      client(300, "4", {{"gfx", 99}}, "0000:02:00.0"),  // another card
      client(400, "5", {{"render", 8}}, std::nullopt),  // a driver that does not name its card
  };
  auto times = GPUMath::processTimes(clients, "0000:01:00.0");
  EXPECT_EQ(times, (std::unordered_map<std::int32_t, std::uint64_t>{{123, 12}, {200, 0}, {400, 8}}));
  EXPECT_EQ(GPUMath::processTimes(clients).at(300), 99u);
  EXPECT_EQ(GPUMath::gpuTime(clients[3]), std::nullopt);
}

TEST(GPUSampler, LaptopCard) {
  GPUSampler sampler(platform::SystemRoots::under(fixtures / "metrics-laptop"));
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  EXPECT_EQ(*stats, (core::GPUStats{"Radeon 780M", 37, 536'870'912u + 134'217'728u}));
  // Client 17 is open twice and counts once; 1300's other-card client is left out.
  EXPECT_EQ(sampler.processGPUTimes(),
            (std::unordered_map<std::int32_t, std::uint64_t>{{1200, 10'000'000}, {1300, 0}}));
}

TEST(GPUSampler, NoCardIsNoneAndSaidOnce) {
  testing::SamplerLog log;
  GPUSampler sampler(platform::SystemRoots::under(fixtures / "metrics-desktop"));
  for (int tick = 0; tick < 3; ++tick) {
    auto stats = sampler.read();
    ASSERT_TRUE(stats);
    EXPECT_EQ(*stats, std::nullopt);
    EXPECT_TRUE(sampler.processGPUTimes().empty());
  }
  EXPECT_EQ(log.count("no DRM card with gpu_busy_percent"), 1u);
  EXPECT_EQ(sampler.name(), "GPU");
}

TEST(GPUSampler, VanishedCardIsDroppedAndSearchedAgain) {
  const ombrelith::testing::TestFolder scratch;
  const auto tree = scratch.path();
  std::filesystem::create_directories(tree / "sys/class");
  std::filesystem::copy(fixtures / "metrics-laptop/sys/class/drm", tree / "sys/class/drm",
                        std::filesystem::copy_options::recursive);
  auto busy = tree / "sys/class/drm/card0/device/gpu_busy_percent";

  testing::SamplerLog log;
  GPUSampler sampler(platform::SystemRoots::under(tree));
  ASSERT_TRUE(sampler.read()->has_value());
  std::filesystem::rename(busy, tree / "busy");
  EXPECT_FALSE(sampler.read()->has_value());  // dropped
  EXPECT_FALSE(sampler.read()->has_value());  // searched again, none found
  std::filesystem::rename(tree / "busy", busy);
  EXPECT_TRUE(sampler.read()->has_value());   // found again
  EXPECT_EQ(sampler.name(), "Radeon 780M");
  EXPECT_EQ(log.count("no DRM card"), 1u);
}

}  // namespace gpu_sampler_tests
}  // namespace ombrelith::sampling
