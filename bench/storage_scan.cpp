// The storage scan over a real folder tree, warm cache: the whole engine run
// (listing, statx per entry, categories, the size tree) as the live scanner
// does it. The tree is $OMBRELITH_SCAN_ROOT (default /usr). The counter
// "entries/s" (files and folders) is what bench/storage_scan_compare sets
// beside `du -s` and `gdu --non-interactive` on the same tree; the goal is to
// be faster than du and at least as fast as gdu.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Storage/BulkScanEngine.h"
#include "Storage/SunburstLayout.h"

namespace {

using namespace ombrelith::storage;

std::string scanRoot() {
  const char* root = std::getenv("OMBRELITH_SCAN_ROOT");
  return root && *root ? root : "/usr";
}

void ScanTree(benchmark::State& state) {
  const std::string root = scanRoot();
  const int workers = state.range(0) > 0 ? static_cast<int>(state.range(0)) : StorageScanOptions::defaultWorkers();
  std::int64_t entries = 0;
  for (auto _ : state) {
    BulkScanEngine engine(root, StorageScanOptions{"/nonexistent-home", 1'000'000, workers}, nullptr,
                          [] { return false; });
    auto scan = engine.run();
    if (!scan) {
      state.SkipWithError("the root cannot be scanned");
      return;
    }
    entries += scan->fileCount + scan->directoryCount;
    benchmark::DoNotOptimize(scan->root);
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
  state.counters["workers"] = workers;
}
BENCHMARK(ScanTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The map's layout of a folder of 10,000 children, recomputed on every focus change.
void SunburstOfTenThousand(benchmark::State& state) {
  std::vector<NodeRef> children;
  for (int i = 0; i < 10000; ++i)
    children.push_back(StorageNode::make("f" + std::to_string(i), "/d/f" + std::to_string(i), StorageNode::Kind::file,
                                         1000 + static_cast<std::uint64_t>(i) * 37, 1));
  auto folder = StorageNode::directory("d", "/d", children);
  for (auto _ : state) benchmark::DoNotOptimize(SunburstLayout::segments(folder, 4, 0.012));
}
BENCHMARK(SunburstOfTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace
