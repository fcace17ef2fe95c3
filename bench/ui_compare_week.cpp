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
#include "UI/Pages/History/CompareModel.h"
#include "UI/Pages/YourDay/DayStory.h"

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
  std::vector<std::string> appColumns, machineColumns;
  for (auto metric : ombrelith::core::allCases<ombrelith::core::Metric>()) {
    auto& columns = ombrelith::history::isMachineOnly(metric) ? machineColumns : appColumns;
    columns.push_back(fmt::format("{}Avg", ombrelith::history::columnStem(metric)));
    columns.push_back(fmt::format("{}Max", ombrelith::history::columnStem(metric)));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> figure(0, 100);
  db.exec("BEGIN");
  SQLite::Statement app(db,
                        "INSERT INTO app (id, app_id, name, bundleID, iconKey, kind) VALUES (?, ?, ?, ?, 'icon', 'app')");
  for (int i = 0; i < compareApps; ++i) {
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
  const auto marks = [](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += ", ?";
    return out;
  };
  for (const Tier tier : {Tier{"minute", 60, 2LL * 86'400, false}, Tier{"quarter", 900, 30LL * 86'400, true},
                          Tier{"hour", 3600, 365LL * 86'400, true}}) {
    const char* minutes = tier.hasMinutes ? ", minutes" : "";
    const char* minutesMark = tier.hasMinutes ? ", ?" : "";
    SQLite::Statement insert(db, fmt::format("INSERT INTO {} (t, app, samples{}, {}) VALUES (?, ?, ?{}{})",
                                             tier.table, minutes, fmt::join(appColumns, ", "), minutesMark,
                                             marks(appColumns.size())));
    SQLite::Statement machine(db, fmt::format("INSERT INTO {}_machine (t, samples{}, {}) VALUES (?, ?{}{})",
                                              tier.table, minutes, fmt::join(machineColumns, ", "), minutesMark,
                                              marks(machineColumns.size())));
    for (long long t = static_cast<long long>(compareNow) - tier.span; t < static_cast<long long>(compareNow);
         t += tier.step) {
      for (int i = -1; i < compareApps; ++i) {
        insert.reset();
        int index = 1;
        insert.bind(index++, static_cast<std::int64_t>(t));
        insert.bind(index++, i + 1);
        insert.bind(index++, static_cast<int>(tier.step / 20));
        if (tier.hasMinutes) insert.bind(index++, static_cast<int>(tier.step / 60));
        for (std::size_t c = 0; c < appColumns.size(); ++c) insert.bind(index++, figure(random));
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
