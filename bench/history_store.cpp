// The history store's hot paths: recording a snapshot of 400 apps, writing a
// minute of 400 apps into two days of minutes, and the year-long series and
// top-apps reads over a year of 100 apps (random figures). The last
// benchmark reports the file size of a year of 50 apps (counter file_MB),
// once with random and once with realistic figures (see BenchFigures).

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "Core/Foundation/EnumText.h"
#include "History/SQLiteHistoryStore.h"

namespace {

using ombrelith::core::AppAggregate;
using ombrelith::core::AppIdentity;
using ombrelith::core::Snapshot;
using ombrelith::history::SQLiteHistoryStore;

constexpr double benchNow = 1'772'452'800;  // on an hour boundary

ombrelith::core::Date benchDate(double unixSeconds) {
  return ombrelith::core::ReferenceClock::fromUnixSeconds(unixSeconds);
}

std::filesystem::path benchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrelith-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

std::vector<AppAggregate> benchApps(int count) {
  std::vector<AppAggregate> apps;
  for (int i = 0; i < count; ++i) {
    AppAggregate a;
    a.app = AppIdentity{fmt::format("org.example.app{}", i), fmt::format("App {}", i),
                        fmt::format("org.example.app{}", i), "icon", AppIdentity::Kind::app};
    a.cpuPercent = i % 17;
    a.memoryBytes = 100'000'000u + static_cast<std::uint64_t>(i);
    a.energyMW = 10.0 * i;
    a.diskReadBPS = 1000.0 * i;
    a.diskWriteBPS = 500.0 * i;
    a.netInBPS = 20.0 * i;
    a.netOutBPS = 10.0 * i;
    a.energyImpact = 0.5 * i;
    apps.push_back(std::move(a));
  }
  return apps;
}

Snapshot benchSnapshot(double at, const std::vector<AppAggregate>& apps) {
  ombrelith::core::SystemSample system;
  system.cpu.totalPercent = 35;
  system.memory.usedBytes = 8'000'000'000;
  return Snapshot(benchDate(at), std::chrono::seconds(1), system, apps, {});
}

std::unique_ptr<SQLiteHistoryStore> benchStore(const std::filesystem::path& file, const double& now) {
  auto store = SQLiteHistoryStore::create(
      file, 365, [&now] { return benchDate(now); }, ombrelith::core::LocalCalendar("UTC"));
  if (!store) std::abort();
  return std::move(*store);
}

void BM_RecordSnapshot400Apps(benchmark::State& state) {
  const auto folder = benchFolder();
  double now = benchNow;
  auto store = benchStore(folder / "history.sqlite", now);
  const auto snapshot = benchSnapshot(benchNow, benchApps(400));
  if (!store->record(snapshot)) std::abort();  // the first one runs retention
  for (auto _ : state) benchmark::DoNotOptimize(store->record(snapshot));
  store.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordSnapshot400Apps)->Unit(benchmark::kMicrosecond);

// How the generated figures look. `random`: every figure of every row drawn
// at random, a worst case that no two values share a form. `realistic`: the
// whole machine reports every figure, apps their CPU, memory and energy
// impact every hour, disk figures in 40% and network figures in 30% of the
// hours (0 otherwise), and neither energy nor GPU (absent per process here).
enum class BenchFigures { random, realistic };

// A year of hours, thirty days of quarters and two days of minutes, as
// retention leaves them, for `appCount` apps and the whole machine, every
// hour of the year; `minutesOnly` fills just the two days of minutes.
void benchFill(const std::filesystem::path& file, int appCount, BenchFigures shape, bool minutesOnly = false) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  std::vector<std::string> allColumns;
  for (auto metric : ombrelith::core::allCases<ombrelith::core::Metric>()) {
    allColumns.push_back(fmt::format("{}Avg", ombrelith::history::columnStem(metric)));
    allColumns.push_back(fmt::format("{}Max", ombrelith::history::columnStem(metric)));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> figure(0, 100);
  std::uniform_real_distribution<double> chance(0, 1);
  db.exec("BEGIN");
  // Apps get the keys 1, 2, ... in order; the whole machine is key 0.
  SQLite::Statement app(db,
                        "INSERT INTO app (id, app_id, name, bundleID, iconKey, kind) VALUES (?, ?, ?, ?, 'icon', 'app')");
  for (int i = 0; i < appCount; ++i) {
    app.reset();
    app.bind(1, i + 1);
    app.bind(2, fmt::format("org.example.app{}", i));
    app.bind(3, fmt::format("App {}", i));
    app.bind(4, fmt::format("org.example.app{}", i));
    app.exec();
  }
  struct Tier {
    const char* table;
    long long step;
    long long span;
    bool hasMinutes;
  };
  std::vector<Tier> tiers{{"minute", 60, 2LL * 86'400, false}};
  if (!minutesOnly) {
    tiers.push_back({"quarter", 900, 30LL * 86'400, true});
    tiers.push_back({"hour", 3600, 365LL * 86'400, true});
  }
  for (const Tier tier : tiers) {
    std::string marks;
    for (std::size_t i = 0; i < allColumns.size(); ++i) marks += ", ?";
    SQLite::Statement insert(db, fmt::format("INSERT INTO {} (t, app, samples{}, {}) VALUES (?, ?, ?{}{})", tier.table,
                                             tier.hasMinutes ? ", minutes" : "", fmt::join(allColumns, ", "),
                                             tier.hasMinutes ? ", ?" : "", marks));
    for (long long t = static_cast<long long>(benchNow) - tier.span; t < static_cast<long long>(benchNow);
         t += tier.step) {
      for (int i = -1; i < appCount; ++i) {
        insert.reset();
        int index = 1;
        insert.bind(index++, static_cast<std::int64_t>(t));
        insert.bind(index++, i + 1);
        insert.bind(index++, static_cast<int>(tier.step / 20));
        if (tier.hasMinutes) insert.bind(index++, static_cast<int>(tier.step / 60));
        const bool diskBusy = chance(random) < 0.4;
        const bool netBusy = chance(random) < 0.3;
        for (std::size_t c = 0; c < allColumns.size(); ++c) {
          const std::size_t metric = c / 2;
          const bool isMax = c % 2 == 1;
          // Apps have the nine per-app figures; the machine has all of them.
          if (i >= 0 && metric >= 9) {
            insert.bind(index++);
          } else if (i < 0 || shape == BenchFigures::random) {
            insert.bind(index++, figure(random));
          } else if (metric == 2 || metric == 7) {  // energy, GPU
            insert.bind(index++);
          } else if (metric == 1) {  // memory: the maximum is a whole number of bytes
            const double bytes = 1e8 + 1e6 * figure(random);
            insert.bind(index++, isMax ? std::floor(bytes) : bytes);
          } else if ((metric == 3 || metric == 4) && !diskBusy) {
            insert.bind(index++, 0.0);
          } else if ((metric == 5 || metric == 6) && !netBusy) {
            insert.bind(index++, 0.0);
          } else {
            insert.bind(index++, figure(random));
          }
        }
        insert.exec();
      }
    }
  }
  db.exec("COMMIT");
}

// Written into two days of minutes of the same 400 apps, as a store holds
// them after its first two days.
void BM_WriteMinute400Apps(benchmark::State& state) {
  const auto folder = benchFolder();
  double now = benchNow;
  auto store = benchStore(folder / "history.sqlite", now);
  benchFill(folder / "history.sqlite", 400, BenchFigures::realistic, true);
  const auto apps = benchApps(400);
  double at = benchNow;
  // The first minute written rolls the filled minutes up into quarters and
  // hours: done before timing.
  if (!store->record(benchSnapshot(at, apps))) std::abort();
  at += 60;
  now = at;
  if (!store->record(benchSnapshot(at, apps))) std::abort();
  for (auto _ : state) {
    // Each snapshot starts a new minute, so each writes the one before.
    at += 60;
    now = at;
    if (!store->record(benchSnapshot(at, apps))) std::abort();
  }
  store.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteMinute400Apps)->Unit(benchmark::kMillisecond);

class YearOfHistory {
 public:
  YearOfHistory(int apps, BenchFigures shape) : folder_(benchFolder()), now_(benchNow) {
    store_ = benchStore(folder_ / "history.sqlite", now_);
    benchFill(folder_ / "history.sqlite", apps, shape);
    // Measured as retention leaves the file: the log checkpointed into it.
    if (!store_->flush() || !store_->compact()) std::abort();
  }
  ~YearOfHistory() {
    store_.reset();
    std::filesystem::remove_all(folder_);
  }
  SQLiteHistoryStore& store() { return *store_; }

 private:
  std::filesystem::path folder_;
  double now_;
  std::unique_ptr<SQLiteHistoryStore> store_;
};

YearOfHistory& benchYear100() {
  static YearOfHistory year(100, BenchFigures::random);
  return year;
}

void BM_SeriesYear(benchmark::State& state) {
  auto& store = benchYear100().store();
  for (auto _ : state) {
    auto points = store.series(ombrelith::core::Metric::cpu, std::nullopt, ombrelith::core::HistoryRange::y1);
    if (!points || points->size() < 8000) std::abort();
    benchmark::DoNotOptimize(points);
  }
}
BENCHMARK(BM_SeriesYear)->Unit(benchmark::kMillisecond);

void BM_TopAppsYear(benchmark::State& state) {
  auto& store = benchYear100().store();
  for (auto _ : state) {
    auto top = store.topApps(ombrelith::core::Metric::cpu, ombrelith::core::HistoryRange::y1, 10);
    if (!top || top->size() != 10) std::abort();
    benchmark::DoNotOptimize(top);
  }
}
BENCHMARK(BM_TopAppsYear)->Unit(benchmark::kMillisecond);

void BM_TopAppsMonth(benchmark::State& state) {
  auto& store = benchYear100().store();
  for (auto _ : state) {
    auto top = store.topApps(ombrelith::core::Metric::cpu, ombrelith::core::HistoryRange::d30, 10);
    if (!top || top->size() != 10) std::abort();
    benchmark::DoNotOptimize(top);
  }
}
BENCHMARK(BM_TopAppsMonth)->Unit(benchmark::kMillisecond);

void BM_YearFileSize50Apps(benchmark::State& state) {
  const auto shape = static_cast<BenchFigures>(state.range(0));
  state.SetLabel(shape == BenchFigures::random ? "random figures" : "realistic figures");
  for (auto _ : state) {
    YearOfHistory year(50, shape);
    state.counters["file_MB"] = static_cast<double>(year.store().fileSize()) / 1e6;
  }
}
BENCHMARK(BM_YearFileSize50Apps)
    ->Arg(static_cast<int>(BenchFigures::random))
    ->Arg(static_cast<int>(BenchFigures::realistic))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
