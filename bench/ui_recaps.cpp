// The year recap (one time-in-front read per day and per month, about 390
// reads in sequence) and the update-impacts load (candidates, then each
// update's days, three metrics a day), read from a year-sized history
// database: a year of hours, thirty days of quarter-hours and two days of
// minutes for 60 apps, and a year of time in front in a hundred spans a day.
// Meanwhile a second thread, every 10 ms, asks the store for a small figure
// and writes one row, as the sampling tick's reads and recording would; the
// longest either took is reported as "worst_tick_ms". Targets: the year
// under 1 s, the updates under 500 ms, no tick delayed by more than 50 ms.

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "History/HistorySchema.h"
#include "History/SQLiteHistoryStore.h"
#include "HistoryTiersFill.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Recaps/RecapLoader.h"

namespace {

using ombrelith::history::SQLiteHistoryStore;

constexpr double recapsNow = 1'772'452'800;  // on an hour boundary
constexpr int recapsApps = 60;
constexpr int spansADay = 100;

ombrelith::core::Date recapsDate(double unixSeconds) {
  return ombrelith::core::ReferenceClock::fromUnixSeconds(unixSeconds);
}

void recapsFill(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("BEGIN");
  ombrelith::bench::fillHistoryTiers(db, recapsNow, recapsApps);
  // A year of time in front: a hundred spans a day of five minutes each.
  SQLite::Statement span(db, "INSERT INTO focus (start, end, app) VALUES (?, ?, ?)");
  const double first = recapsNow - 365.0 * 86'400;
  for (int d = 0; d < 365; ++d)
    for (int s = 0; s < spansADay; ++s) {
      const double start = first + d * 86'400.0 + 8 * 3600 + s * 360.0;
      span.reset();
      span.bind(1, start);
      span.bind(2, start + 300);
      span.bind(3, fmt::format("org.example.app{}", (d + s) % recapsApps));
      span.exec();
    }
  db.exec("COMMIT");
}

// Installed updates of the last 30 days: one per candidate app every few
// days and two of the system.
class RecapsUpdates : public ombrelith::core::SoftwareUpdateSource {
 public:
  std::vector<ombrelith::core::PendingUpdate> pendingUpdates() override { return {}; }
  std::vector<ombrelith::core::InstalledUpdate> installedUpdates(const std::vector<ombrelith::core::AppIdentity>& apps,
                                                                 ombrelith::core::Date since) override {
    std::vector<ombrelith::core::InstalledUpdate> list;
    for (std::size_t i = 0; i < apps.size() && i < 20; ++i)
      list.push_back({apps[i], apps[i].name, "2." + std::to_string(i),
                      ombrelith::core::dateFromReference(ombrelith::core::referenceSeconds(since) + 86'400.0 * (i + 1))});
    list.push_back({std::nullopt, "linux-image", "6.1", ombrelith::core::dateFromReference(
                                                            ombrelith::core::referenceSeconds(since) + 86'400.0 * 10)});
    return list;
  }
};

struct RecapsDatabase {
  std::filesystem::path folder;
  std::shared_ptr<SQLiteHistoryStore> store;
  ombrelith::core::LocalCalendar calendar{"Europe/Berlin"};

  RecapsDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrelith-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    auto created = SQLiteHistoryStore::create(
        folder / "history.sqlite", 365, [] { return recapsDate(recapsNow); }, calendar);
    if (!created) std::abort();
    store = std::move(*created);
    recapsFill(folder / "history.sqlite");
  }
  ~RecapsDatabase() {
    store.reset();
    std::filesystem::remove_all(folder);
  }
};

// Every 10 ms until stopped, reads a small figure and writes one launch row
// (a table neither load reads); the longest call in milliseconds.
class RecapsTicker {
 public:
  explicit RecapsTicker(SQLiteHistoryStore& store)
      : thread_([this, &store] {
          const auto at = recapsDate(recapsNow - 600);
          auto timed = [this](auto call) {
            const auto start = std::chrono::steady_clock::now();
            call();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst_ = std::max(worst_.load(), ms);
          };
          for (int tick = 0; !stop_; ++tick) {
            timed([&] { (void)store.totalTime(at, recapsDate(recapsNow)); });
            timed([&] {
              (void)store.saveLaunch({recapsDate(recapsNow - 3600 + tick * 0.01), "org.example.ticker", "Ticker", 1});
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  double stop() {
    stop_ = true;
    thread_.join();
    return worst_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> worst_{0};
  std::thread thread_;
};

void BM_YearRecap(benchmark::State& state) {
  RecapsDatabase database;
  ombrelith::ui::DayStorySources sources;
  sources.history = database.store;
  sources.versions = {};
  const auto now = recapsDate(recapsNow);
  RecapsTicker ticker(*database.store);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ombrelith::ui::RecapLoader::load(
        sources, state.range(0) ? ombrelith::core::PeriodRecap::Span::year : ombrelith::core::PeriodRecap::Span::month,
        ombrelith::core::dateFromReference(ombrelith::core::referenceSeconds(now) - 60 * 86'400.0), now,
        database.calendar));
  }
  state.counters["worst_tick_ms"] = ticker.stop();
}
BENCHMARK(BM_YearRecap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateImpacts(benchmark::State& state) {
  RecapsDatabase database;
  RecapsUpdates updates;
  const auto now = recapsDate(recapsNow);
  RecapsTicker ticker(*database.store);
  for (auto _ : state)
    benchmark::DoNotOptimize(ombrelith::ui::UpdatesModel::read(*database.store, &updates, now, database.calendar));
  state.counters["worst_tick_ms"] = ticker.stop();
}
BENCHMARK(BM_UpdateImpacts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
