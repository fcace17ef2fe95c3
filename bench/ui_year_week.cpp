// The year calendar and the weekly summary: the year grid's geometry at 930
// points, one paint of the grid with a year of shaded days, and one weekly
// report gathered from a year-sized history database (a year of hours,
// thirty days of quarter-hours and two days of minutes for 60 apps, two
// focus spans and a night's sleep a day). Targets: make under 20 µs, paint
// under 2 ms, load under 100 ms.

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/WeeklyReport.h"
#include "History/HistorySchema.h"
#include "History/SQLiteHistoryStore.h"
#include "HistoryTiersFill.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/Day/YearCalendarLayout.h"

namespace {

using ombrelith::history::SQLiteHistoryStore;

constexpr double yearWeekNow = 1'772'452'800;  // on an hour boundary
constexpr int yearWeekApps = 60;

ombrelith::core::Date yearWeekDate(double unixSeconds) {
  return ombrelith::core::ReferenceClock::fromUnixSeconds(unixSeconds);
}

// Every tier as retention leaves it, random figures for every column.
void yearWeekFill(const std::filesystem::path& file) {
  // Opened without the create flag, so this throws if the file does not exist: the store has to
  // create it first.
  SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
  // One transaction around the whole fill spares a commit for each row. If the fill throws,
  // nothing is committed and closing the connection rolls it back.
  db.exec("BEGIN");
  ombrelith::bench::fillHistoryTiers(db, yearWeekNow, yearWeekApps);
  db.exec("COMMIT");
}

// Zone, locale and date are fixed, so the result does not hang on the machine's settings or clock.
// The calendar is built outside the loop and is not timed.
void BM_YearCalendarLayoutMake(benchmark::State& state) {
  const ombrelith::core::LocalCalendar calendar("Europe/Berlin", "en_US");
  const auto today = yearWeekDate(yearWeekNow);
  for (auto _ : state) benchmark::DoNotOptimize(ombrelith::ui::YearCalendarLayout::make(930, today, calendar));
}
BENCHMARK(BM_YearCalendarLayoutMake)->Unit(benchmark::kMicrosecond);

// A year of daily values, every day recorded.
class YearWeekDaily final : public ombrelith::testing::EmptyDailyHistory {
 public:
  // Ignores the metric and returns one entry a day, oldest first and today last. The figures
  // follow from the distance to today: 100 days ago gives 3 and 100, today gives 0 and 0. With
  // zero days the list is empty.
  std::expected<std::vector<ombrelith::core::DayValue>, ombrelith::core::StoreError> dailyValues(
      ombrelith::core::Metric, int days) override {
    const ombrelith::core::LocalCalendar calendar = ombrelith::core::LocalCalendar::current();
    const auto today = calendar.startOfDay(ombrelith::core::ReferenceClock::now());
    std::vector<ombrelith::core::DayValue> values;
    for (int i = days - 1; i >= 0; --i)
      values.push_back({calendar.addingDays(today, -i), static_cast<double>(i % 97), static_cast<double>(i % 101)});
    return values;
  }
};

void BM_YearCalendarGridPaint(benchmark::State& state) {
  // A platform already chosen in the environment is kept; offscreen is only the fallback.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  static int argc = 1;
  static char name[] = "bench_ui_year_week";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  ombrelith::ui::YearCalendarCard card(std::make_shared<YearWeekDaily>(), nullptr, nullptr,
                                       ombrelith::core::LocalCalendar::current());
  card.resize(962, 700);
  card.show();
  // Lets the events that follow show() run before the grid is measured, since the image takes its
  // size from the grid as laid out.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  auto& grid = card.grid();
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  // Paints the grid alone, without the card around it.
  for (auto _ : state) {
    grid.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["width"] = grid.width();
}
BENCHMARK(BM_YearCalendarGridPaint)->Unit(benchmark::kMillisecond);

void BM_WeeklyLoad(benchmark::State& state) {
  // mkdtemp writes the final name over the X characters in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrelith-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const double now = yearWeekNow;
  const ombrelith::core::LocalCalendar calendar("UTC");
  std::shared_ptr<SQLiteHistoryStore> store;
  {
    // The clock given to the store refers to the local variable now, which must outlive the store.
    auto created = SQLiteHistoryStore::create(
        folder / "history.sqlite", 365, [&now] { return yearWeekDate(now); }, calendar);
    if (!created) std::abort();
    store = std::move(*created);
  }
  // The tables must exist by this point, so the fill follows create(); it writes through a second
  // connection to the same file.
  yearWeekFill(folder / "history.sqlite");
  const ombrelith::core::AppIdentity editor{"org.gnome.TextEditor", "Text Editor", std::nullopt,
                                            "org.gnome.TextEditor", ombrelith::core::AppIdentity::Kind::app};
  const ombrelith::core::AppIdentity browser{"firefox-esr", "Firefox", std::nullopt, "firefox-esr",
                                             ombrelith::core::AppIdentity::Kind::app};
  // Goes from the oldest day to the newest, with two spans and two power events for each. The
  // latest time written, 17 hours into day 1, is still 7 hours before now.
  for (int day = 365; day >= 1; --day) {
    const double midnight = now - day * 86'400.0;
    (void)store->saveSpan(editor, yearWeekDate(midnight + 9 * 3'600), yearWeekDate(midnight + 12 * 3'600));
    (void)store->saveSpan(browser, yearWeekDate(midnight + 13 * 3'600), yearWeekDate(midnight + 17 * 3'600));
    (void)store->savePowerEvent({yearWeekDate(midnight - 3'600), ombrelith::core::PowerEvent::Kind::sleep, {}});
    (void)store->savePowerEvent({yearWeekDate(midnight + 7 * 3'600), ombrelith::core::PowerEvent::Kind::wake, {}});
  }
  ombrelith::core::WeeklyReportLoader::Sources sources;
  sources.hasBattery = true;
  // Pinned to the moment the data was filled for, so the report does not depend on the real clock.
  sources.now = [&now] { return yearWeekDate(now); };
  for (auto _ : state)
    benchmark::DoNotOptimize(ombrelith::core::WeeklyReportLoader::load(*store, sources, yearWeekDate(now), calendar));
  // The store lets go of its database before the folder holding it is deleted.
  store.reset();
  std::filesystem::remove_all(folder);
}
// A fixed iteration count stops the library from calling the function again with larger counts to
// find one, which would rebuild the year of data each time.
BENCHMARK(BM_WeeklyLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
