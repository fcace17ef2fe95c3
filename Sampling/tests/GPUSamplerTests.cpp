/*
 * Tests the GPU arithmetic on hand-made clients first, then the sampler on copied or shared
 * fixture trees that stand for a machine's files. A driver that gives no busy percent needs two
 * readings with time between them, so Machine holds a clock the test moves and swaps in a later
 * set of files. A reading has two layers: the outer one says whether it worked, the inner one
 * whether there are any GPU figures. Having no card or no usable driver is therefore a successful
 * but empty reading, with the cause given by unavailableReason().
 */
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
    // The percent is held between 0 and 100. Without a busy figure there are no stats at all,
    // although the memory is known.
    std::optional<double> utilisation;
  } cases[] = {{37, 37}, {120, 100}, {-3, 0}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    auto stats = GPUMath::stats("GPU", {c.busy, 1024});
    ASSERT_EQ(stats.has_value(), c.utilisation.has_value());
    if (stats) {
      EXPECT_EQ(stats->utilizationPercent, *c.utilisation);
    }
  }
  // Memory is optional, unlike the busy figure: without it the stats are still given.
  EXPECT_EQ(GPUMath::stats("Radeon", {50, std::nullopt}), (core::GPUStats{"Radeon", 50, std::nullopt}));
}

TEST(GPUMath, Creator) {
  using Creator = std::optional<std::pair<std::int32_t, std::string>>;
  // Only the lower-case "pid " and at least one digit are required; the comma and the name may be
  // missing. The number has to fit 32 signed bits, so 12345678901 gives no result and is not cut
  // down to some other process's pid.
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
  // Puts each client on the same card unless told otherwise, so only the rows about other cards
  // need to name a slot.
  auto client = [](std::int32_t pid, std::string id, std::map<std::string, std::uint64_t> engines,
                   std::optional<std::string> slot = "0000:01:00.0") {
    platform::DrmClient c{.pid = pid, .clientID = std::move(id), .pciSlot = std::move(slot)};
    for (const auto& [name, ns] : engines) c.engines[name].nanoseconds = ns;
    return c;
  };
  std::vector<platform::DrmClient> clients{
      client(123, "1", {{"gfx", 5}}),
      client(123, "2", {{"gfx", 3}, {"compute", 4}}),  // two clients of one process add up
      client(123, "2", {{"gfx", 3}, {"compute", 4}}),  // the same client through a second descriptor
      client(200, "3", {}),                            // no engine time: listed with 0
      client(300, "4", {{"gfx", 99}}, "0000:02:00.0"),  // another card
      client(400, "5", {{"render", 8}}, std::nullopt),  // a driver that does not name its card
  };
  // Process 123 gets 5 from its first client and 3 + 4 from its second, counted once, which makes
  // 12. Process 300 is left out for its other card, while 400 is kept because its client names
  // none.
  auto times = GPUMath::processTimes(clients, "0000:01:00.0");
  EXPECT_EQ(times, (std::unordered_map<std::int32_t, std::uint64_t>{{123, 12}, {200, 0}, {400, 8}}));
  // Without a slot no card is filtered out, so the client on the other card shows up.
  EXPECT_EQ(GPUMath::processTimes(clients).at(300), 99u);
  // A client without engines has no time of its own, yet processTimes() lists its process with 0.
  EXPECT_EQ(GPUMath::gpuTime(clients[3]), std::nullopt);
}

TEST(GPUMath, EngineTimesPerWholeEngine) {
  platform::DrmClient client{.pid = 1, .clientID = "1"};
  client.engines["video"] = {.nanoseconds = 800, .capacity = 2};                        // two units: half each
  // 400 million cycles at 800 million a second are 0.5 s, or 5e8 ns.
  client.engines["fragment"] = {.cycles = 400'000'000, .maxHertz = 800'000'000};        // half a second at top speed
  // Total cycles only give a share between two readings, so this engine is missing from the result
  // and does not count as 0.
  client.engines["rcs"] = {.cycles = 10, .totalCycles = 100};                           // needs two readings
  client.engines["gpu"] = {.nanoseconds = 70, .cycles = 1, .maxHertz = 1'000'000'000};  // time wins over cycles
  EXPECT_EQ(GPUMath::engineTimes(client),
            (std::map<std::string, double>{{"video", 400}, {"fragment", 5e8}, {"gpu", 70}}));
  // The engines are added up: 400 + 500'000'000 + 70.
  EXPECT_EQ(GPUMath::gpuTime(client), 500'000'470u);
}

// A fixture tree copied where the test can change it, read through a clock
// the test moves.
struct Machine {
  const ombrelith::testing::TestFolder scratch;
  std::int64_t now = 5'000'000'000;
  // Declared last, so it is destroyed before the folder and the clock value it uses.
  std::unique_ptr<GPUSampler> sampler;

  // The default library path does not exist, so a real NVIDIA library on the test machine cannot
  // influence the results.
  explicit Machine(const std::string& driver, std::string nvidiaLibrary = "/nonexistent/libnvidia-ml.so.1") {
    // Links are copied as links. By default the copy would follow them, and the scratch tree would
    // no longer have the fixture's shape.
    std::filesystem::copy(fixtures / "gpu" / driver / "tree", scratch.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    // The clock captures this object's address, so a Machine has to stay where it was built.
    sampler = std::make_unique<GPUSampler>(platform::SystemRoots::under(scratch.path()), fixtures / "gpu/pci.ids",
                                           std::move(nvidiaLibrary), [this] { return now; });
  }
  // One second on, the clients' files as the fixture's later reading has them.
  void secondLater(const std::string& driver) {
    now += 1'000'000'000;
    auto later = fixtures / "gpu" / driver / "later";
    // Without later files only the clock moves and the counters stand still. Where they exist,
    // they must overwrite, since copying onto an existing file is otherwise an error.
    if (std::filesystem::exists(later))
      std::filesystem::copy(
          later, scratch.path(),
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
};

constexpr std::uint64_t KiB = 1024, MiB = 1024 * 1024;

TEST(GPUSampler, EveryDriverGivesTheFigures) {
  struct Case {
    const char* driver;
    const char* name;
    std::optional<double> busy;  // over the second between the two readings
    std::optional<std::uint64_t> memory;
    // How much each process's time grows between the two readings, not its total. Over one second,
    // 2e8 is a fifth of the GPU's time.
    std::unordered_map<std::int32_t, double> grownNanoseconds;
    std::unordered_map<std::int32_t, std::uint64_t> memoryByProcess;
  } cases[] = {
      // The driver's own busy percent and memory (VRAM and GTT); the model from the PCI ids.
      {"amdgpu",
       "Radeon RX 6800/6800 XT / 6900 XT",
       64,
       272 * MiB,
       {{2001, 2e8}, {2002, 6e8}},
       {{2001, 34816 * KiB}, {2002, 204800 * KiB}}},
      // Render busiest (75 %) over video (a group of two engines, 40 %);
      // one client on two descriptors counts once.
      {"i915",
       "Alder Lake-P Integrated Graphics Controller",
       75,
       576 * MiB,
       {{2001, 2.5e8}, {2002, 9e8}},
       {{2001, 64 * MiB}, {2002, 512 * MiB}}},
      // Cycles against the timestamp's cycles; a model the database lacks reads as the driver.
      {"xe",
       "xe",
       60,
       (192 + 23992 + 192) * KiB + 1024 * MiB,
       {{2001, 5e8}, {2002, 3.5e8}},
       {{2001, (192 + 23992) * KiB}, {2002, 192 * KiB + 1024 * MiB}}},
      // Memory only: no busy figure, so no GPU reading; processes listed with no time.
      {"nouveau", "GPU", std::nullopt, std::nullopt, {{2001, 0}, {2002, 0}}, {{2001, 41 * MiB}, {2002, 300 * MiB}}},
      {"msm", "msm", 70, (6144 + 51200) * KiB, {{2001, 4e8}, {2002, 3e8}}, {{2001, 6144 * KiB}, {2002, 51200 * KiB}}},
      {"panfrost",
       "panfrost",
       75,
       (36496 + 20480) * KiB,
       {{2001, 4e8}, {2002, 4.5e8}},
       {{2001, 36496 * KiB}, {2002, 20480 * KiB}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    Machine machine(c.driver);
    auto first = machine.sampler->read();
    ASSERT_TRUE(first);
    if (c.busy) {
      ASSERT_TRUE(first->has_value());
      // No interval yet: a driver without its own percent starts at 0.
      EXPECT_EQ((*first)->utilizationPercent, std::string(c.driver) == "amdgpu" ? 64 : 0);
    }
    // Taken before the clock moves, so that the growth checked below covers exactly one second.
    auto before = machine.sampler->processGPUTimes();
    machine.secondLater(c.driver);
    auto second = machine.sampler->read();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->has_value(), c.busy.has_value());
    if (c.busy) {
      EXPECT_NEAR((*second)->utilizationPercent, *c.busy, 1e-6);
      EXPECT_EQ((*second)->memoryInUseBytes, c.memory);
      EXPECT_EQ((*second)->name, c.name);
      EXPECT_EQ(machine.sampler->unavailableReason(), std::nullopt);
    } else {
      EXPECT_EQ(machine.sampler->unavailableReason(), "the graphics driver (nouveau) reports no GPU use");
    }
    auto after = machine.sampler->processGPUTimes();
    // The sizes are compared first, so a process that should not be listed fails the test even
    // though the loop looks only at expected pids.
    ASSERT_EQ(after.size(), c.grownNanoseconds.size());
    for (const auto& [pid, grown] : c.grownNanoseconds) {
      ASSERT_TRUE(before.contains(pid) && after.contains(pid)) << pid;
      // The tolerance of 2 ns leaves room for rounding when shares and cycles are turned into
      // whole nanoseconds.
      EXPECT_NEAR(static_cast<double>(after[pid] - before[pid]), grown, 2) << pid;
    }
    EXPECT_EQ(machine.sampler->processGPUMemory(), c.memoryByProcess);
  }
}

TEST(GPUSampler, CountersThatGoBackStayAtTheirLargest) {
  Machine machine("i915");
  ASSERT_TRUE(machine.sampler->read());
  const auto first = machine.sampler->processGPUTimes();
  machine.now += 1'000'000'000;
  // Overwrites one descriptor file with a count of 10 ns, far below what the first reading saw, as
  // if the counter had started again.
  machine.scratch.write("proc/2001/fdinfo/5",
                        "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\ndrm-engine-render:\t10 ns\n");
  auto stats = machine.sampler->read();
  ASSERT_TRUE(stats && stats->has_value());
  EXPECT_EQ((*stats)->utilizationPercent, 0);  // nothing grew
  // The process's total keeps its earlier value and does not fall, so a difference between two
  // readings cannot go below zero.
  EXPECT_EQ(machine.sampler->processGPUTimes().at(2001), first.at(2001));
}

TEST(GPUSampler, NvidiaThroughItsLibrary) {
#ifndef OMBRELITH_STANDIN_NVML
  GTEST_SKIP() << "the stand-in NVIDIA library was not built";
#else
  Machine machine("nvidia", OMBRELITH_STANDIN_NVML);
  auto stats = machine.sampler->read();
  ASSERT_TRUE(stats && stats->has_value());
  EXPECT_EQ(**stats, (core::GPUStats{"NVIDIA GeForce RTX 4060", 42, std::uint64_t{1} << 30}));
  machine.now += 1'000'000'000;
  // The library gives percents, so time only comes from the interval: 40 % of the one second just
  // added is 400'000'000 ns.
  auto times = machine.sampler->processGPUTimes();
  // The library's percents over the second: 1500 at 30 and 50 (40 on average), 1600 at 10.
  EXPECT_EQ(times, (std::unordered_map<std::int32_t, std::uint64_t>{{1500, 400'000'000}, {1600, 100'000'000}}));
#endif
}

TEST(GPUSampler, NvidiaWithoutItsLibraryIsUnavailableSayingWhy) {
  testing::SamplerLog log;
  Machine machine("nvidia");
  // Several readings, to show that each one succeeds with no figures while the reason is logged
  // only the first time.
  for (int tick = 0; tick < 3; ++tick) {
    auto stats = machine.sampler->read();
    ASSERT_TRUE(stats);
    EXPECT_EQ(*stats, std::nullopt);
  }
  EXPECT_EQ(machine.sampler->unavailableReason(),
            "NVIDIA's management library (/nonexistent/libnvidia-ml.so.1) is not installed");
  EXPECT_EQ(log.count("NVIDIA's management library"), 1u);
}

TEST(GPUSampler, LaptopCard) {
  GPUSampler sampler(platform::SystemRoots::under(fixtures / "metrics-laptop"), {});
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // The memory is the sum of two pools, 512 MiB and 128 MiB, or 640 MiB.
  EXPECT_EQ(*stats, (core::GPUStats{"Radeon 780M", 37, 536'870'912u + 134'217'728u}));
  // Client 17 is open twice and counts once (gfx over its two rings, and
  // compute); 1300's other-card client is left out.
  EXPECT_EQ(sampler.processGPUTimes(), (std::unordered_map<std::int32_t, std::uint64_t>{{1200, 6'000'000}, {1300, 0}}));
}

TEST(GPUSampler, NoCardIsNoneAndSaidOnce) {
  testing::SamplerLog log;
  const ombrelith::testing::TestFolder empty;
  GPUSampler sampler(platform::SystemRoots::under(empty.path()), {});
  // Repeated so that the single log line below proves the message is not written at each reading.
  for (int tick = 0; tick < 3; ++tick) {
    auto stats = sampler.read();
    ASSERT_TRUE(stats);
    EXPECT_EQ(*stats, std::nullopt);
    EXPECT_TRUE(sampler.processGPUTimes().empty());
  }
  EXPECT_EQ(log.count("no DRM card"), 1u);
  EXPECT_EQ(sampler.name(), "GPU");
  EXPECT_EQ(sampler.unavailableReason(), "no graphics card");
}

TEST(GPUSampler, AnIdleCardReadsZero) {
  // An Intel card that no process has open.
  GPUSampler sampler(platform::SystemRoots::under(fixtures / "metrics-desktop"), {});
  auto stats = sampler.read();
  // A card that no process uses is still a card, so the result is 0 percent and not an empty
  // reading.
  ASSERT_TRUE(stats && stats->has_value());
  EXPECT_EQ(**stats, (core::GPUStats{"i915", 0, std::nullopt}));
}

TEST(GPUSampler, VanishedCardIsDroppedAndSearchedAgain) {
  const ombrelith::testing::TestFolder scratch;
  const auto tree = scratch.path();
  std::filesystem::create_directories(tree / "sys/class");
  // Only the card's class folder is copied, because this test needs the card to be found and not
  // any processes.
  std::filesystem::copy(fixtures / "metrics-laptop/sys/class/drm", tree / "sys/class/drm",
                        std::filesystem::copy_options::recursive);
  auto card = tree / "sys/class/drm/card0";

  testing::SamplerLog log;
  GPUSampler sampler(platform::SystemRoots::under(tree), {});
  ASSERT_TRUE(sampler.read()->has_value());
  // Moved out of the searched folder and not deleted, so the same card can be put back later.
  std::filesystem::rename(card, tree / "card0");
  EXPECT_FALSE(sampler.read()->has_value());  // dropped
  EXPECT_FALSE(sampler.read()->has_value());  // searched again, none found
  std::filesystem::rename(tree / "card0", card);
  EXPECT_TRUE(sampler.read()->has_value());   // found again
  EXPECT_EQ(sampler.name(), "Radeon 780M");
  // Two readings came back empty, but only one line is logged.
  EXPECT_EQ(log.count("no DRM card"), 1u);
}

}  // namespace gpu_sampler_tests
}  // namespace ombrelith::sampling
