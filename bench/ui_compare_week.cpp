// Comparing two weeks: fourteen day stories and each side's figures and top
// apps, read from a year-sized history database (a year of hours, thirty
// days of quarter-hours and two days of minutes for 60 apps). Target: the
// whole comparison under 1 s.

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "Core/Analyses/DayComparison.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "History/HistorySchema.h"
#include "History/SQLiteHistoryStore.h"
#include "HistoryTiersFill.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/History/CompareModel.h"

namespace {

using ombrelith::history::SQLiteHistoryStore;

constexpr double compareNow = 1'772'452'800;  // on an hour boundary
constexpr int compareApps = 60;

ombrelith::core::Date compareDate(double unixSeconds) {
  return ombrelith::core::ReferenceClock::fromUnixSeconds(unixSeconds);
}

// Every tier as retention leaves it, random figures for every column.
void compareFill(const std::filesystem::path& file) {
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  db.exec("BEGIN");
  ombrelith::bench::fillHistoryTiers(db, compareNow, compareApps);
  db.exec("COMMIT");
}

void BM_CompareTwoWeeks(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrelith-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const double now = compareNow;
  const ombrelith::core::LocalCalendar calendar("UTC");
  std::shared_ptr<SQLiteHistoryStore> store;
  {
    auto created = SQLiteHistoryStore::create(
        folder / "history.sqlite", 365, [&now] { return compareDate(now); }, calendar);
    if (!created) std::abort();
    store = std::move(*created);
  }
  compareFill(folder / "history.sqlite");
  ombrelith::ui::DayStorySources sources;
  sources.history = store;
  sources.versions = [] { return ombrelith::ui::CrashFilter::VersionLookup{}; };
  sources.appName = {};
  const auto at = compareDate(now);
  for (auto _ : state) {
    using ombrelith::core::DayComparison::interval;
    const auto first = interval(at, 7, at, calendar);
    const auto second = interval(calendar.addingDays(at, -7), 7, at, calendar);
    benchmark::DoNotOptimize(ombrelith::ui::CompareModel::loadSide(first, at, sources, calendar));
    benchmark::DoNotOptimize(ombrelith::ui::CompareModel::loadSide(second, at, sources, calendar));
  }
  store.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CompareTwoWeeks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
