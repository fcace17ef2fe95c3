// The Storage page's map on a generated tree of 1,000,000 nodes: the
// sunburst layout of the root plus one paint of the chart, and the model
// update after a move to the Trash (the tree without the item, then the new
// slices). Targets: under 16 ms and under 20 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "Storage/SimulatedStorage.h"
#include "Storage/SunburstLayout.h"
#include "UI/Pages/Storage/StorageSunburst.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace {

using namespace ombrelith;
using storage::NodeRef;
using storage::StorageNode;

QApplication& storageMapBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_storage_map";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

// Ten folders per folder, five levels deep, each holding nine files of
// varied sizes: 111,110 folders and 999,990 files.
NodeRef generated(const std::string& path, int depth, std::uint64_t& seed) {
  std::vector<NodeRef> children;
  for (int i = 0; i < 9; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const auto size = 1'000 + (seed >> 40) % 50'000'000;
    const auto name = "f" + std::to_string(i) + ".bin";
    children.push_back(StorageNode::make(name, path + "/" + name, StorageNode::Kind::file, size, 1,
                                         storage::StorageCategory::other));
  }
  if (depth > 0)
    for (int i = 0; i < 10; ++i) children.push_back(generated(path + "/d" + std::to_string(i), depth - 1, seed));
  return StorageNode::directory(path.substr(path.rfind('/') + 1), path, std::move(children));
}

const storage::StorageScan& benchScan() {
  static const storage::StorageScan scan = [] {
    std::uint64_t seed = 42;
    storage::StorageScan made;
    made.root = generated("/home/bench", 5, seed);
    made.home = "/home/bench";
    made.fileCount = made.root->fileCount;
    return made;
  }();
  return scan;
}

// A scanner whose one scan is the generated tree.
class BenchScanner final : public storage::StorageScanning {
 public:
  class Stream final : public storage::StorageScanStream {
   public:
    std::optional<storage::StorageScanEvent> next() override {
      if (done_) return std::nullopt;
      done_ = true;
      return benchScan();
    }
    std::optional<storage::StorageScanError> error() const override { return std::nullopt; }
    void cancel() override {}

   private:
    bool done_ = false;
  };
  std::filesystem::path home() const override { return "/home/bench"; }
  std::optional<storage::VolumeSummary> volume(const std::filesystem::path&) const override { return std::nullopt; }
  storage::FullDiskAccessStatus fullDiskAccess() const override { return storage::FullDiskAccessStatus::granted; }
  std::unique_ptr<storage::StorageScanStream> scan(const std::filesystem::path&) const override {
    return std::make_unique<Stream>();
  }
  std::vector<storage::DeveloperItem> developerLens(const storage::StorageScan*) const override { return {}; }
  const storage::StorageTrashing& trasher() const override { return trasher_; }
  std::optional<std::filesystem::path> sizesFile() const override { return std::nullopt; }
  std::optional<core::TimeMachineStatus> timeMachine() const override { return std::nullopt; }

 private:
  storage::SimulatedStorageTrasher trasher_;
};

void BM_SunburstLayoutAndPaint(benchmark::State& state) {
  storageMapBenchApplication();
  ui::StorageModel model(std::make_shared<BenchScanner>());
  model.setRunner([](std::function<void()> work) { work(); });
  model.scan();
  for (int i = 0; i < 10 && !model.lastScan(); ++i) QCoreApplication::processEvents();
  ui::StorageSunburst chart(model);
  chart.resize(600, 600);
  QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
  const auto root = model.lastScan()->root;
  for (auto _ : state) {
    auto segments = storage::SunburstLayout::segments(root, ui::StorageModel::rings, ui::StorageModel::minimumAngle);
    benchmark::DoNotOptimize(segments.data());
    chart.render(&image);
  }
  state.counters["slices"] = static_cast<double>(model.segments().size());
  state.counters["nodes"] = static_cast<double>(root->fileCount + 111'110);
}
BENCHMARK(BM_SunburstLayoutAndPaint)->Unit(benchmark::kMillisecond);

// The two halves apart, to tell which one costs.
void BM_SunburstLayoutOnly(benchmark::State& state) {
  const auto root = benchScan().root;
  for (auto _ : state) {
    auto segments = storage::SunburstLayout::segments(root, ui::StorageModel::rings, ui::StorageModel::minimumAngle);
    benchmark::DoNotOptimize(segments.data());
  }
}
BENCHMARK(BM_SunburstLayoutOnly)->Unit(benchmark::kMillisecond);

void BM_MoveModelUpdate(benchmark::State& state) {
  const auto& scan = benchScan();
  for (auto _ : state) {
    // What a move does to the model: the scan without the item, then the
    // focused folder's new slices.
    auto after = scan.removing("/home/bench/d3/d4/d5");
    auto segments =
        storage::SunburstLayout::segments(after.root, ui::StorageModel::rings, ui::StorageModel::minimumAngle);
    benchmark::DoNotOptimize(segments.data());
  }
}
BENCHMARK(BM_MoveModelUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
