// The history store's hot paths: recording a snapshot of 400 apps, writing a
// minute of 400 apps into two days of minutes, the year-long series and
// top-apps reads over a year of 100 apps (random figures), and the same
// reads over the last hour, 6, 12 and 24 hours of two days of minutes of 100
// apps. The last benchmark reports the file size of a year of 50 apps
// (counter file_MB), once with random and once with realistic figures (see
// BenchFigures).

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "Core/Foundation/EnumText.h"
#include "History/HistorySchema.h"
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
  // The apps' nine pairs in the tier tables, the machine's own ones in the
  // tier's machine table.
  std::vector<std::string> appColumns;
  std::vector<std::string> machineColumns;
  for (auto metric : ombrelith::core::allCases<ombrelith::core::Metric>()) {
    auto& columns = ombrelith::history::isMachineOnly(metric) ? machineColumns : appColumns;
    columns.push_back(fmt::format("{}Avg", ombrelith::history::columnStem(metric)));
    columns.push_back(fmt::format("{}Max", ombrelith::history::columnStem(metric)));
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
  // Memory's maximum is a whole number of bytes; energy and GPU are absent
  // per process here; disk and network are 0 in idle hours.
  auto realisticFigure = [&](std::size_t metric, bool isMax, bool diskBusy, bool netBusy) -> std::optional<double> {
    if (metric == 2 || metric == 7) return std::nullopt;
    if (metric == 1) {
      const double bytes = 1e8 + 1e6 * figure(random);
      return isMax ? std::floor(bytes) : bytes;
    }
    if ((metric == 3 || metric == 4) && !diskBusy) return 0.0;
    if ((metric == 5 || metric == 6) && !netBusy) return 0.0;
    return figure(random);
  };
  for (const Tier tier : tiers) {
    auto marks = [](std::size_t count) {
      std::string out;
      for (std::size_t i = 0; i < count; ++i) out += ", ?";
      return out;
    };
    const char* minutes = tier.hasMinutes ? ", minutes" : "";
    const char* minutesMark = tier.hasMinutes ? ", ?" : "";
    // Every row covers its whole bucket.
    SQLite::Statement insert(
        db, fmt::format("INSERT INTO {} (t, app, samples, seconds{}, {}) VALUES (?, ?, ?, {}{}{})", tier.table, minutes,
                        fmt::join(appColumns, ", "), tier.step, minutesMark, marks(appColumns.size())));
    SQLite::Statement machine(
        db, fmt::format("INSERT INTO {}_machine (t, samples, seconds{}, {}) VALUES (?, ?, {}{}{})", tier.table, minutes,
                        fmt::join(machineColumns, ", "), tier.step, minutesMark, marks(machineColumns.size())));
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
        for (std::size_t c = 0; c < appColumns.size(); ++c) {
          // The whole machine reports every figure.
          const auto value = i < 0 || shape == BenchFigures::random
                                 ? std::optional<double>(figure(random))
                                 : realisticFigure(c / 2, c % 2 == 1, diskBusy, netBusy);
          if (value) {
            insert.bind(index++, *value);
          } else {
            insert.bind(index++);
          }
        }
        insert.exec();
        if (i >= 0) continue;
        machine.reset();
        index = 1;
        machine.bind(index++, static_cast<std::int64_t>(t));
        machine.bind(index++, static_cast<int>(tier.step / 20));
        if (tier.hasMinutes) machine.bind(index++, static_cast<int>(tier.step / 60));
        for (std::size_t c = 0; c < machineColumns.size(); ++c) machine.bind(index++, figure(random));
        machine.exec();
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
  YearOfHistory(int apps, BenchFigures shape, bool minutesOnly = false) : folder_(benchFolder()), now_(benchNow) {
    store_ = benchStore(folder_ / "history.sqlite", now_);
    benchFill(folder_ / "history.sqlite", apps, shape, minutesOnly);
    // A store writing minutes rolls each quarter and hour up as it ends:
    // writing the last filled minute again does so for the filled ones.
    if (minutesOnly) {
      const auto written = benchApps(apps);
      for (double at : {benchNow - 60, benchNow})
        if (!store_->record(benchSnapshot(at, written))) std::abort();
    }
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

// The reads of the last two days: the last hour between dates (minutes),
// the last 6 hours between dates (spans over 3 hours read the quarters
// rolled up as the minutes were written), and the 12 and 24 hour ranges
// (minutes).
YearOfHistory& benchMinutes100() {
  static YearOfHistory minutes(100, BenchFigures::random, true);
  return minutes;
}

enum class BenchMinuteWindow { lastHour, last6h, range12h, range24h };

// The window's start between dates, or none for a range.
std::optional<double> benchWindowStart(BenchMinuteWindow window) {
  switch (window) {
    case BenchMinuteWindow::lastHour:
      return benchNow - 3600;
    case BenchMinuteWindow::last6h:
      return benchNow - 6 * 3600;
    case BenchMinuteWindow::range12h:
    case BenchMinuteWindow::range24h:
      return std::nullopt;
  }
  return std::nullopt;
}

const char* benchWindowLabel(BenchMinuteWindow window) {
  switch (window) {
    case BenchMinuteWindow::lastHour:
      return "last hour";
    case BenchMinuteWindow::last6h:
      return "last 6 hours";
    case BenchMinuteWindow::range12h:
      return "12 hours";
    case BenchMinuteWindow::range24h:
      return "24 hours";
  }
  return "";
}

void BM_MinuteSeriesOneApp(benchmark::State& state) {
  auto& store = benchMinutes100().store();
  const auto window = static_cast<BenchMinuteWindow>(state.range(0));
  state.SetLabel(benchWindowLabel(window));
  const std::optional<std::string> app("org.example.app42");
  const auto metric = ombrelith::core::Metric::cpu;
  for (auto _ : state) {
    const auto start = benchWindowStart(window);
    auto points = start ? store.series(metric, app, benchDate(*start), benchDate(benchNow))
                        : store.series(metric, app,
                                       window == BenchMinuteWindow::range12h ? ombrelith::core::HistoryRange::h12
                                                                             : ombrelith::core::HistoryRange::h24);
    if (!points || points->size() < 24) std::abort();
    benchmark::DoNotOptimize(points);
  }
}
BENCHMARK(BM_MinuteSeriesOneApp)
    ->Arg(static_cast<int>(BenchMinuteWindow::lastHour))
    ->Arg(static_cast<int>(BenchMinuteWindow::last6h))
    ->Arg(static_cast<int>(BenchMinuteWindow::range12h))
    ->Arg(static_cast<int>(BenchMinuteWindow::range24h))
    ->Unit(benchmark::kMillisecond);

void BM_MinuteTopApps(benchmark::State& state) {
  auto& store = benchMinutes100().store();
  const auto window = static_cast<BenchMinuteWindow>(state.range(0));
  state.SetLabel(benchWindowLabel(window));
  const auto metric = ombrelith::core::Metric::cpu;
  for (auto _ : state) {
    const auto start = benchWindowStart(window);
    auto top = start ? store.topApps(metric, benchDate(*start), benchDate(benchNow), 10)
                     : store.topApps(metric,
                                     window == BenchMinuteWindow::range12h ? ombrelith::core::HistoryRange::h12
                                                                           : ombrelith::core::HistoryRange::h24,
                                     10);
    if (!top || top->size() != 10) std::abort();
    benchmark::DoNotOptimize(top);
  }
}
BENCHMARK(BM_MinuteTopApps)
    ->Arg(static_cast<int>(BenchMinuteWindow::lastHour))
    ->Arg(static_cast<int>(BenchMinuteWindow::last6h))
    ->Arg(static_cast<int>(BenchMinuteWindow::range12h))
    ->Arg(static_cast<int>(BenchMinuteWindow::range24h))
    ->Unit(benchmark::kMillisecond);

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
