#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Platform/ProcessorTicks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace processor_ticks_tests {

TEST(ProcessorTicks, FoldsTheKernelColumnsAndKeepsCPUNumbers) {
  // CPU 1 is offline: it has no line, and CPU 2 stays at index 2.
  auto ticks = parseProcessorTicks(
      "cpu  1 2 3 4 5 6 7 8 9 10\n"
      "cpu0 100 20 30 400 50 6 7 8 90 10\n"
      "cpu2 10 0 5 100\n"  // an old kernel's four columns
      "intr 1 2 3\nbtime 1797400000\n");
  ASSERT_TRUE(ticks);
  ASSERT_EQ(ticks->size(), 3u);
  // user as written (guest time is inside it); system with interrupts;
  // idle with I/O wait and stolen time.
  EXPECT_EQ((*ticks)[0], (ProcessorTicks{.user = 100, .system = 43, .idle = 458, .nice = 20}));
  EXPECT_EQ((*ticks)[1], ProcessorTicks{});
  EXPECT_EQ((*ticks)[2], (ProcessorTicks{.user = 10, .system = 5, .idle = 100, .nice = 0}));
}

TEST(ProcessorTicks, TextWithoutCPULinesFails) {
  for (const char* text : {"", "cpu  1 2 3 4\n", "cpu0 1 2 x 4\n", "cpu99999999 1 2 3 4\n"})
    EXPECT_EQ(parseProcessorTicks(text).error(), std::make_error_code(std::errc::bad_message)) << text;
  EXPECT_EQ(readProcessorTicks(SystemRoots::under("/nonexistent")).error(),
            std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(ProcessorTicks, CPULists) {
  using List = std::optional<std::vector<std::int64_t>>;
  struct Case {
    const char* text;
    List cpus;
  } cases[] = {{"0-3\n", List{{0, 1, 2, 3}}},     {"0,2,4-5", List{{0, 2, 4, 5}}}, {"7", List{{7}}},
               {"", List{std::vector<std::int64_t>{}}}, {"3-1", std::nullopt},         {"a-b", std::nullopt},
               {"0-99999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseCPUList(c.text), c.cpus) << c.text;
}

TEST(ProcessorTicks, ClusterTypesFromCapacities) {
  const testing::TestFolder scratch;
  const auto root = scratch.path();
  auto roots = SystemRoots::under(root);
  EXPECT_EQ(readClusterTypes(roots), std::nullopt);
  // A big.LITTLE board: two little cores, two big ones; cpufreq is no CPU.
  const char* capacities[] = {"446", "446", "1024", "1024"};
  for (int cpu = 0; cpu < 4; ++cpu) {
    auto folder = roots.sys / "devices/system/cpu" / ("cpu" + std::to_string(cpu));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "cpu_capacity") << capacities[cpu] << "\n";
  }
  std::filesystem::create_directories(roots.sys / "devices/system/cpu/cpufreq");
  auto types = readClusterTypes(roots);
  ASSERT_TRUE(types);
  EXPECT_EQ(*types, (std::map<std::int64_t, std::string>{
                        {0, "capacity 446"}, {1, "capacity 446"}, {2, "capacity 1024"}, {3, "capacity 1024"}}));
}

}  // namespace processor_ticks_tests
}  // namespace ombrelith::platform
