/*
 * Checks the texts and shades behind an app's history through static functions, without building a
 * widget. Plain values go in, and the finished strings or opacities are compared, with most weight
 * on missing figures, floors and rounding.
 */
#include <gtest/gtest.h>

#include "UI/Shared/Apps/AppHistorySheet.h"
#include "UI/Shared/Apps/UsualDayRow.h"
#include "UI/Shared/Apps/WeekRhythmView.h"

namespace ombrelith::ui {
namespace app_history_sheet_tests {

using core::Metric;

TEST(AppHistoryTiles, ShowDashesAndBlankCaptionsForMissingFigures) {
  AppHistoryModel::Loaded loaded;
  // 18,720 seconds: "5h 12m" in full, and "5h" as the shorter text in the pair's second half.
  loaded.frontSeconds = 5 * 3600 + 12 * 60;
  const auto tiles = AppHistorySheet::tiles(loaded);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].first, (AppHistorySheet::TileTexts{"In front", "5h 12m", ""}));
  EXPECT_EQ(tiles[0].second, "5h");
  EXPECT_EQ(tiles[1].first, (AppHistorySheet::TileTexts{"Processor", "\u2013", ""}));
  EXPECT_EQ(tiles[2].first.value, "\u2013");
  // A count starts at 0 and is shown as such, while a measurement that is missing gets a dash.
  EXPECT_EQ(tiles[3].first, (AppHistorySheet::TileTexts{"Crashes", "0", "Alerts: 0"}));

  loaded.launch = 2.5;
  // The first figure keeps one decimal, 12.34 to 12.3%; the peak is rounded to a whole number,
  // 80.6 to 81%.
  loaded.cpuSummary = core::AppRhythm::Summary{12.34, 80.6};
  loaded.crashes = 2;
  loaded.alerts = 3;
  const auto full = AppHistorySheet::tiles(loaded);
  EXPECT_EQ(full[0].first.caption, "Opens in 2.5s");
  EXPECT_EQ(full[1].first, (AppHistorySheet::TileTexts{"Processor", "12.3%", "peak 81%"}));
  EXPECT_EQ(full[3].first.caption, "Alerts: 3");
}

TEST(UsualDay, MarksTodayFarAboveItsUsualFromTheFloorOn) {
  const core::AppIdentity app{"a", "A", std::nullopt, "", core::AppIdentity::Kind::other};
  const struct {
    Metric metric;
    double today, usual;
    bool marked;
    std::string line;
  } cases[] = {
      {Metric::cpu, 2.9, 0.5, false, "usually 1%"},  // under the CPU floor of 3
      {Metric::cpu, 5, 2, true, "usually 2% · 3×"},  // exactly 2.5 times: the half goes up
      {Metric::cpu, 4, 0, true, "usually 0%"},       // a usual of 0: marked, no multiple
      {Metric::memory, 499'999'999, 1, false, "usually 1 B"},
      {Metric::memory, 500'000'000, 200'000'000, true, "usually 200 MB · 3×"},
  };
  // The floor outranks the ratio: 499,999,999 bytes against 1 stays unmarked and shows no
  // multiple, while 500,000,000 against 200,000,000 is 2.5 times, marked and written as 3×.
  for (const auto& c : cases) {
    const core::UnusualUsage usage{app, c.metric, c.today, c.usual};
    EXPECT_EQ(UsualDayRow::isMarked(usage), c.marked) << c.today;
    EXPECT_EQ(UsualDayRow::usualLine(usage), c.line) << c.today;
  }
}

TEST(WeekRhythm, ShadesCellsAgainstTheBusiestAndStartsWithTheCalendarsWeek) {
  // Seven days of 24 hours, all empty. An empty cell means no reading, which differs from a
  // reading of 0.
  core::AppRhythm::Week grid(7, std::vector<std::optional<double>>(24));
  EXPECT_EQ(WeekRhythmView::peak(grid), 0);
  EXPECT_FALSE(WeekRhythmView::cellOpacity(std::nullopt, 10));
  EXPECT_FALSE(WeekRhythmView::cellOpacity(5.0, 0));
  // A reading of 0 keeps a faint shade, so it can be told from an empty cell, which gets none.
  EXPECT_DOUBLE_EQ(*WeekRhythmView::cellOpacity(0.0, 10), 0.15);
  EXPECT_DOUBLE_EQ(*WeekRhythmView::cellOpacity(10.0, 10), 1.0);
  grid[2][9] = 8;
  grid[3][10] = 0;
  EXPECT_EQ(WeekRhythmView::peak(grid), 8);
  const auto sundayFirst = WeekRhythmView::weekdayLabels(core::LocalCalendar("America/New_York", "en_US"));
  const auto mondayFirst = WeekRhythmView::weekdayLabels(core::LocalCalendar("Europe/Berlin", "de_DE"));
  ASSERT_EQ(sundayFirst.size(), 7u);
  EXPECT_EQ(sundayFirst[1], mondayFirst[0]);  // Monday's letter, in whatever language
  EXPECT_EQ(WeekRhythmView::hourLabels().size(), 4u);
}

}  // namespace app_history_sheet_tests
}  // namespace ombrelith::ui
