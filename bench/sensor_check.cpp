// One sensor check of the live probe, as the sensor recorder makes it at
// most every 10 seconds off the interface thread: which processes hold a
// video device (each of 400 processes in a fixture /proc with 20
// descriptors, two of them on /dev/video0), the app of each, and the
// recording apps the sound server names (a canned answer: no server runs
// here). Target: under 5 ms. The source keeps what it read: a check reads
// every descriptor only when a video node was opened or closed since the
// last, or a minute after the last full pass; the full pass is measured
// on its own.

#include <benchmark/benchmark.h>

#include <cctype>
#include <filesystem>

#include "FakeProcessTree.h"
#include "Sampling/LivePresenting.h"

namespace {

using ombrelith::testing::FakeDescriptor;
using ombrelith::testing::FakeProcess;
using ombrelith::testing::FakeProcessTree;

constexpr int benchProcessCount = 400;
constexpr int benchDescriptorsEach = 20;

void sensorFixture(FakeProcessTree& tree) {
  for (int i = 0; i < benchProcessCount; ++i) {
    FakeProcess process;
    process.pid = 1000 + i;
    process.comm = "app" + std::to_string(i);
    std::vector<FakeDescriptor> descriptors;
    for (int fd = 0; fd < benchDescriptorsEach; ++fd)
      descriptors.push_back({fd, fd == 7 && i % 200 == 3 ? "/dev/video0" : "/dev/null"});
    process.descriptors = std::move(descriptors);
    tree.add(process);
    tree.folder().write("proc/" + std::to_string(process.pid) + "/comm", process.comm + "\n");
    tree.folder().write("proc/" + std::to_string(process.pid) + "/cgroup",
                        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Cheese-" +
                            std::to_string(process.pid) + ".scope\n");
  }
}

ombrelith::sampling::LiveSensorActivity sensorSource(const FakeProcessTree& tree) {
  return ombrelith::sampling::LiveSensorActivity(
      tree.roots(), {}, [] { return std::optional<bool>(); },
      [] {
        return std::optional<std::vector<ombrelith::platform::RecordingApp>>(
            std::vector<ombrelith::platform::RecordingApp>{{1003, "cheese", "Cheese"}});
      });
}

// The check as the recorder makes it, again and again on one source.
void BM_SensorCheck(benchmark::State& state) {
  FakeProcessTree tree;
  sensorFixture(tree);
  auto source = sensorSource(tree);
  std::size_t inUse = 0;
  for (auto _ : state) {
    auto sensors = source.sensorsInUse();
    inUse = sensors.size();
    benchmark::DoNotOptimize(sensors);
  }
  state.counters["sensors in use"] = static_cast<double>(inUse);
}
BENCHMARK(BM_SensorCheck)->Unit(benchmark::kMillisecond);

// The full pass: the first check of a new source, and the check after a
// node's open or close or a minute without one.
void BM_SensorCheckFullPass(benchmark::State& state) {
  FakeProcessTree tree;
  sensorFixture(tree);
  std::size_t inUse = 0;
  for (auto _ : state) {
    auto source = sensorSource(tree);
    auto sensors = source.sensorsInUse();
    inUse = sensors.size();
    benchmark::DoNotOptimize(sensors);
  }
  state.counters["sensors in use"] = static_cast<double>(inUse);
}
BENCHMARK(BM_SensorCheckFullPass)->Unit(benchmark::kMillisecond);

// The same check over this machine's own /proc, where the kernel answers
// each descriptor link from memory (a fixture folder pays the file system's
// price per link).
void BM_SensorCheckThisMachine(benchmark::State& state) {
  ombrelith::sampling::LiveSensorActivity source(
      {}, {}, [] { return std::optional<bool>(); },
      [] { return std::optional<std::vector<ombrelith::platform::RecordingApp>>(std::vector<ombrelith::platform::RecordingApp>{}); });
  std::size_t processes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    if (std::isdigit(static_cast<unsigned char>(entry.path().filename().native()[0]))) ++processes;
  for (auto _ : state) benchmark::DoNotOptimize(source.sensorsInUse());
  state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_SensorCheckThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
