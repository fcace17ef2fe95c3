/*
 * Covers the year calendar with its day detail, and the weekly report as a chart, as a card and as
 * a picture. The model tests fix the clock, fill a fake history and turn the event loop before
 * reading results; some hold the loads back to run them in a chosen order. The view tests give
 * real widgets a width and check that their labels stay inside and uncut. Values named for the
 * year share one UTC calendar, so the expected days and texts do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <chrono>
#include <memory>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/Day/WeekDaysChart.h"
#include "UI/Shared/Day/YearCalendarCard.h"
#include "UI/Shared/Day/YearCalendarModel.h"
#include "UI/Shared/Day/YourWeekCard.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "YourDayFakes.h"

namespace ombrelith::ui {
namespace year_and_week_tests {

using core::Date;
using core::Metric;
using your_day_fakes::DayHistory;
using your_day_fakes::HeldRunner;

// The fixed locale settles day and month names in the expected texts. The constants below are
// built from this one, so it has to come first.
const core::LocalCalendar yearUTC("UTC", "en_US");

// Thursday 12 March 2026, mid-afternoon.
Date yearAt(int month, int day, int hour = 0) { return yearUTC.date(2026, month, day, hour); }
// Set at 15:00 on purpose: a model that forgot to go back to the start of the day would not select
// yearToday.
const Date yearNow = yearAt(3, 12, 15);
const Date yearToday = yearAt(3, 12);

// Work that one pass posts may need a further pass, so the loop is turned three times.
void settleYear() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Holds what a year model needs, and builds the model only in make(), after a test has prepared
// the history. The model keeps a pointer to navigation and is declared last, so it is destroyed
// first.
struct YearFixture : ::testing::Test {
  std::shared_ptr<DayHistory> history = std::make_shared<DayHistory>();
  HeldRunner held;
  AppNavigation navigation;
  std::unique_ptr<YearCalendarModel> model;

  // `holding`: loads wait in `held` until run.
  void make(bool holding = false) {
    // An empty runner leaves the model to its own way of loading, and settleYear is then enough to
    // see the result. Calling make again replaces the model with a fresh one over the same
    // history.
    model = std::make_unique<YearCalendarModel>(history, holding ? held.runner() : YearCalendarModel::Runner{},
                                                &navigation, yearUTC);
    model->setClock([] { return yearNow; });
  }
};

TEST_F(YearFixture, TheYearAddsReadsToWritesAndSelectsToday) {
  history->daily[Metric::diskRead] = {{yearAt(3, 3), 2e6, 5e6}};
  history->daily[Metric::diskWrite] = {{yearAt(3, 3), 1e6, 4e6}, {yearAt(3, 4), 5e5, 1e6}};
  make();
  model->setChoice(CalendarMetric::disk);
  model->start();
  settleYear();
  // Reads and writes are added field by field: 2e6 + 1e6 for the average and 5e6 + 4e6 for the
  // maximum. A day with only one of the two, like 4 March, keeps that one.
  EXPECT_EQ(model->values().at(yearAt(3, 3)), (core::DayValue{yearAt(3, 3), 3e6, 9e6}));
  EXPECT_EQ(model->values().at(yearAt(3, 4)), (core::DayValue{yearAt(3, 4), 5e5, 1e6}));
  // This is the highest daily average, not the 9e6 peak. The shading divides averages by it.
  EXPECT_EQ(model->yearMaximum(), 3e6);
  EXPECT_EQ(model->selected(), yearToday);
  EXPECT_NE(std::find(history->calls.begin(), history->calls.end(), "daily diskRead 365"), history->calls.end());
  EXPECT_EQ(model->caption(yearAt(3, 3)), "Tue, Mar 3 \u00B7 3.0 MB/s average \u00B7 peak 9.0 MB/s");
  EXPECT_EQ(model->caption(yearAt(3, 5)), "Thu, Mar 5 \u00B7 nothing recorded");
  EXPECT_EQ(model->caption(std::nullopt), "Pick a day to see its hours and busiest apps.");

  // Hovering names the hovered day; leaving goes back to the selection.
  model->setHovered(yearAt(3, 3));
  // While a day is hovered, its caption takes the place of the selected day's.
  EXPECT_EQ(model->caption(), model->caption(yearAt(3, 3)));
  model->setHovered(std::nullopt);
  EXPECT_EQ(model->caption(), model->caption(yearToday));

  // Every query failing: no days, and still today selected.
  history->fails = true;
  // A new model is needed, since the old one still holds the days it loaded before the failure.
  make();
  model->start();
  settleYear();
  EXPECT_TRUE(model->values().empty());
  EXPECT_EQ(model->level(yearAt(3, 3)), 0);
  EXPECT_EQ(model->selected(), yearToday);
}

TEST(YearCalendarShading, FourLevelsAtTheirBoundaries) {
  struct Case {
    double average, maximum;
    int level;
  };
  // With a maximum of 4, a level spans one unit and includes its upper edge: 3 is still level 3,
  // and 3.0001 is level 4. A maximum of 0 gives level 0 without a division.
  for (const auto& c : {Case{1, 4, 1}, Case{1.0001, 4, 2}, Case{2, 4, 2}, Case{3, 4, 3}, Case{3.0001, 4, 4},
                        Case{4, 4, 4}, Case{0, 4, 1},  // a recorded zero is lighter than full, not empty
                        Case{0, 0, 0}, Case{5, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.average << " of " << c.maximum);
    EXPECT_EQ(YearCalendarModel::level(c.average, c.maximum), c.level);
  }
}

TEST_F(YearFixture, ALoadThatANewerOneReplacedChangesNothing) {
  // The two metrics have data on different days, so the days shown tell which load was taken over.
  history->daily[Metric::cpu] = {{yearAt(3, 3), 40, 90}};
  history->daily[Metric::gpu] = {{yearAt(3, 4), 10, 20}};
  make(true);
  model->start();
  ASSERT_EQ(held.held.size(), 1u);  // the year; no day is selected yet
  model->setChoice(CalendarMetric::gpu);
  ASSERT_EQ(held.held.size(), 2u);
  held.runAt(0);  // the CPU year, replaced
  settleYear();
  EXPECT_TRUE(model->values().empty());
  EXPECT_EQ(model->selected(), std::nullopt);
  // The first run took the CPU load out of the list, so index 0 is now the GPU load.
  held.runAt(0);
  settleYear();
  EXPECT_EQ(model->values().size(), 1u);
  EXPECT_TRUE(model->values().contains(yearAt(3, 4)));

  // Likewise a day load replaced by a newer selection.
  held.held.clear();
  model->select(yearAt(3, 2));
  model->select(yearAt(3, 1));
  // Added after both loads were queued and before either runs. Both would find the app, so the
  // empty list after the first shows that its result was thrown away.
  history->ranking[Metric::gpu] = {{{"a", "A"}, 1}};
  ASSERT_EQ(held.held.size(), 2u);
  held.runAt(0);
  settleYear();
  EXPECT_TRUE(model->dayApps().empty());
  held.runAt(0);
  settleYear();
  EXPECT_EQ(model->dayApps().size(), 1u);
}

TEST_F(YearFixture, ArrowsStayInTheYearWhileTheAdjustmentOnlyStopsAtToday) {
  make();
  // The grid holds 365 days with today as the last, so it starts 364 days back, on 13 March 2025.
  const Date first = yearUTC.addingDays(yearToday, -364);
  EXPECT_EQ(model->firstShownDay(), first);
  struct Case {
    Date from;
    YearCalendarModel::Arrow arrow;
    std::optional<Date> to;  // none: the key is not taken
  };
  using A = YearCalendarModel::Arrow;
  // Left and right move by a week, up and down by a day. Three days after the first day, left
  // would land four days before the grid, so the key is refused.
  const std::vector<Case> cases{
      {yearToday, A::right, std::nullopt},
      {yearToday, A::down, std::nullopt},
      {yearToday, A::up, yearAt(3, 11)},
      {yearToday, A::left, yearAt(3, 5)},
      {yearAt(3, 5), A::right, yearToday},
      {yearUTC.addingDays(first, 3), A::left, std::nullopt},  // in the past, yet before the grid
      {first, A::up, std::nullopt},
      {first, A::down, yearUTC.addingDays(first, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << core::referenceSeconds(c.from) << " " << static_cast<int>(c.arrow));
    model->select(c.from);
    // The return value says whether the key was used. A refused key must leave the selection where
    // it was.
    EXPECT_EQ(model->handleArrow(c.arrow), c.to.has_value());
    EXPECT_EQ(model->selected(), c.to.value_or(c.from));
  }
  model->select(first);
  EXPECT_TRUE(model->adjust(-1));  // the selection may leave the grid
  EXPECT_EQ(model->selected(), yearUTC.addingDays(first, -1));
  model->select(yearToday);
  // Today is the limit forwards, although adjusting may go back past the grid.
  EXPECT_FALSE(model->adjust(1));
  EXPECT_TRUE(model->adjust(-1));
  EXPECT_EQ(model->selected(), yearAt(3, 11));
}

TEST_F(YearFixture, FollowsTheDayAnotherPageAsksForAndKeepsIt) {
  make();
  // The request carries 17:00, while the selection below is the start of that day.
  navigation.setHistoryDay(yearUTC.date(2024, 2, 10, 17));  // before the app starts the card
  model->start();
  settleYear();
  EXPECT_EQ(model->selected(), yearUTC.date(2024, 2, 10));  // two years back; the first load keeps it
  navigation.setHistoryDay(yearAt(3, 1, 9));
  // No settling in between: the selection follows the navigation at once.
  EXPECT_EQ(model->selected(), yearAt(3, 1));
  navigation.setHistoryDay(std::nullopt);
  // Clearing the request does not clear the selection.
  EXPECT_EQ(model->selected(), yearAt(3, 1));
}

TEST_F(YearFixture, ADayMergesTwoSeriesIntoLocalHoursWithItsBusiestApps) {
  // At 9:00 the two series add up to 120 with a maximum of 180; at 9:15 only one has a point, 4.
  // The hour's average is therefore 62 and its maximum 180.
  history->points[Metric::netIn] = {{yearAt(3, 10, 9), 100, 150}, {yearAt(3, 10, 10), 50, 60}};
  history->points[Metric::netOut] = {{yearAt(3, 10, 9), 20, 30}, {yearAt(3, 10, 9) + std::chrono::minutes(15), 4, 4}};
  // Seven apps are offered, and only the five largest are asked for and kept. Though the hours
  // merge two series, the ranking checked here is that of netIn.
  for (int i = 0; i < 7; ++i) history->ranking[Metric::netIn].push_back({{"app" + std::to_string(i), "App"}, 7.0 - i});
  make();
  model->setChoice(CalendarMetric::network);
  model->start();
  // Noon is passed, yet the hours from 9:00 are expected, so the model goes by the whole day.
  model->select(yearAt(3, 10, 12));
  settleYear();
  ASSERT_EQ(model->dayBins().size(), 2u);
  EXPECT_EQ(model->dayBins()[0].start, yearAt(3, 10, 9));
  EXPECT_EQ(model->dayBins()[0].average, (120.0 + 4.0) / 2);  // the 9:00 points added, then the hour's mean
  EXPECT_EQ(model->dayBins()[0].maximum, 180);
  EXPECT_EQ(model->dayBins()[1].average, 50);
  ASSERT_EQ(model->dayApps().size(), 5u);
  EXPECT_EQ(model->dayApps().front().app.id, "app0");
  EXPECT_NE(std::find(history->calls.begin(), history->calls.end(), "top netIn 5"), history->calls.end());

  // Failing queries: no hours and no apps, nothing else.
  history->fails = true;
  model->select(yearAt(3, 9));
  settleYear();
  EXPECT_TRUE(model->dayBins().empty());
  EXPECT_TRUE(model->dayApps().empty());
}

TEST_F(YearFixture, DayButtonsFollowTheSelectedDay) {
  make();
  const Date first = model->firstShownDay();
  struct Case {
    Date day;
    bool previous, today, next;
  };
  // A day before the grid allows neither step, unlike the first day, which still has a next one.
  // Going to today stays possible from both.
  for (const auto& c : {Case{yearToday, true, false, false}, Case{first, false, true, true},
                        Case{yearAt(3, 1), true, true, true}, Case{yearUTC.date(2024, 3, 1), false, true, true}}) {
    SCOPED_TRACE(core::referenceSeconds(c.day));
    model->select(c.day);
    EXPECT_EQ(model->canGoPrevious(), c.previous);
    EXPECT_EQ(!model->isTodaySelected(), c.today);
    EXPECT_EQ(model->canGoNext(), c.next);
  }
  // Two years back, "Next Day" does nothing until the next day is in the year.
  model->nextDay();
  EXPECT_EQ(model->selected(), yearUTC.date(2024, 3, 1));
  model->goToToday();
  EXPECT_EQ(model->selected(), yearToday);
  model->previousDay();
  EXPECT_EQ(model->selected(), yearAt(3, 11));
  model->select(first);
  // At the first day the step back does nothing, which agrees with canGoPrevious being false
  // there.
  model->previousDay();
  EXPECT_EQ(model->selected(), first);
  EXPECT_EQ(model->dayTitle(yearAt(3, 3)), "Tuesday, March 3");
}

// ---- The week ------------------------------------------------------------------------

// The year card over the demonstration history with a day chosen: its
// caption beside the figure picker and the day's apps beside its hours
// where they fit, under them on a narrow card, which then asks for no more
// width than it has.
TEST(YearCalendarCardView, StacksItsCaptionAndItsDaysAppsWhereTheyDoNotFit) {
  ScreenStage stage;
  // The card needs the daily view of the history, so the stage's store has to offer that interface
  // too.
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(stage.services().history());
  ASSERT_TRUE(daily);
  YearCalendarCard card(daily, nullptr, nullptr, core::LocalCalendar::current());
  card.resize(1000, 600);
  card.show();
  settleYear();
  // Counts back from the model's own today, because this card runs on the real calendar and clock.
  card.model().select(card.model().calendar().addingDays(card.model().today(), -2));
  settleYear();
  // The cases name the width left for the content, so the padding of both sides is added to get
  // the card's width.
  const int pad = static_cast<int>(2 * Tokens::Spacing::cardPadding());
  struct Case {
    int grid;
    bool stacked;
  };
  for (const auto& c : {Case{930, false}, Case{500, true}, Case{400, true}}) {
    SCOPED_TRACE(c.grid);
    const int width = c.grid + pad;
    card.resize(width, card.heightForWidth(width));
    settleYear();
    EXPECT_EQ(card.stacksHeader(), c.stacked);
    EXPECT_EQ(card.stacksDetail(), c.stacked);
    if (c.stacked) {
      // If the stacked card asked for more than this, a parent layout could not make it narrow
      // enough.
      EXPECT_LE(card.minimumSizeHint().width(), width);
    }
    const auto* caption = &card.captionLabel();
    const QRect at(caption->mapTo(&card, QPoint()), caption->size());
    // QRect's right edge is the last pixel inside, left + width − 1, so the largest value allowed
    // is width − 1.
    EXPECT_LE(at.right(), width - 1);
    EXPECT_GE(caption->width(), caption->sizeHint().width());
  }
}

TEST(WeekDaysChartRules, BusiestDayLabelsAndScale) {
  // Lays the given seconds on consecutive days from 2 March, so index 1 is 3 March.
  const auto days = [](std::vector<double> seconds) {
    std::vector<core::DayTotal> list;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      list.push_back({yearUTC.addingDays(yearAt(3, 2), static_cast<int>(i)), seconds[i]});
    return list;
  };
  EXPECT_EQ(WeekDaysChart::busiest(days({0, 7'200, 3'600, 7'200})), yearAt(3, 3));  // a tie: the earlier
  EXPECT_EQ(WeekDaysChart::busiest(days({0, 0, 0})), std::nullopt);
  EXPECT_EQ(WeekDaysChart::busiest({}), std::nullopt);
  EXPECT_EQ(WeekDaysChart::barLabel(59), std::nullopt);
  EXPECT_EQ(WeekDaysChart::barLabel(60), "1m");
  // 5,400 seconds are 1.5 hours: from an hour on, the label shows whole hours, and the half is
  // rounded up.
  EXPECT_EQ(WeekDaysChart::barLabel(5'400), "2h");
  EXPECT_EQ(WeekDaysChart::scaleTop(days({0, 0})), 1);
  EXPECT_EQ(WeekDaysChart::scaleTop(days({2'400, 600})), 1);  // 40 minutes: 1.25 × 0.67 h is under 1
  // 8 hours × 1.25 = 10, which leaves room above the tallest bar.
  EXPECT_EQ(WeekDaysChart::scaleTop(days({28'800, 600})), 10);
}

// A report for the week from Monday 2 March to Monday 9 March. Fields that are not set here keep
// their defaults, and tests fill in what they need.
core::WeeklyReport weekReport(double active, std::optional<double> before) {
  core::WeeklyReport report;
  report.start = yearAt(3, 2);
  report.end = yearAt(3, 9);
  report.activeSeconds = active;
  report.previousActiveSeconds = before;
  return report;
}

TEST(YourWeekTexts, TheChangeAgainstTheWeekBefore) {
  struct Case {
    double active;
    std::optional<double> before;
    std::optional<std::string> line;
  };
  // A week before of under an hour gives no line, so 3,599 seconds has none and 3,600 has one.
  // 36,108 against 36,000 is 0.3 percent more, shown as <1% and not as 0%, which is kept for equal
  // weeks.
  for (const auto& c :
       {Case{7'200, std::nullopt, std::nullopt}, Case{7'200, 3'599, std::nullopt},
        Case{7'200, 3'600, "100% more than the week before"}, Case{3'600, 3'600, "0% more than the week before"},
        Case{36'108, 36'000, "<1% more than the week before"}, Case{7'200, 14'400, "50% less than the week before"}}) {
    SCOPED_TRACE(c.active);
    EXPECT_EQ(YourWeekContent::changeLine(weekReport(c.active, c.before)), c.line);
  }
}

TEST(YourWeekTexts, FiguresAndArrangement) {
  auto report = weekReport(9'000, std::nullopt);
  report.crashes = 0;
  report.dataBytes = 1.5e9;
  auto figures = YourWeekContent::figures(report, yearUTC);
  ASSERT_EQ(figures.size(), 6u);
  EXPECT_EQ(figures[0], (YourWeekContent::Figure{"In use", "2h 30m", std::nullopt}));
  EXPECT_EQ(figures[1].value, "\u2013");  // no sleep measured
  EXPECT_EQ(figures[2].value, "1.5 GB");
  // A known count of zero is shown as 0; the dash is for figures that have no value.
  EXPECT_EQ(figures[4].value, "0");
  EXPECT_EQ(figures[5].value, "\u2013");  // no busiest day
  report.busiestDay = yearAt(3, 4);
  EXPECT_EQ(YourWeekContent::figures(report, yearUTC)[5].value, "Wednesday");
  EXPECT_EQ(YourWeekContent::header(report, yearUTC), std::vector<std::string>{"Mar 2\u2009\u2013\u20099"});
  report.recordingSince = yearAt(3, 2, 15);
  // The header has one line until recordingSince is set, and the note about it then comes last.
  EXPECT_EQ(YourWeekContent::header(report, yearUTC).back(), "Time in use recorded since Mon 3:00\u202FPM");

  EXPECT_TRUE(YourWeekContent::isWide(820));
  EXPECT_FALSE(YourWeekContent::isWide(819.5));
  report.activeByDay = {{yearAt(3, 2), 0}, {yearAt(3, 3), 0}};
  // Days are listed, but none has any time. A single second on one of them is enough for a chart.
  EXPECT_FALSE(YourWeekContent::hasChart(report));
  report.activeByDay[1].seconds = 1;
  EXPECT_TRUE(YourWeekContent::hasChart(report));
}

TEST(YourWeekContentView, TheChartMovesBesideTheFiguresFrom820Points) {
  auto report = weekReport(9'000, 3'600);
  report.activeByDay = {{yearAt(3, 2), 3'600}, {yearAt(3, 3), 5'400}};
  YourWeekContent content(report, yearUTC);
  ASSERT_NE(content.chart(), nullptr);
  EXPECT_FALSE(content.showsWide());  // narrow before it is measured
  content.resize(900, 400);
  content.show();
  settleYear();
  EXPECT_TRUE(content.showsWide());
  EXPECT_LE(content.chart()->maximumWidth(), 360);
  // One under the limit of 820, so the same widget has to go back to the narrow arrangement.
  content.resize(819, 400);
  settleYear();
  EXPECT_FALSE(content.showsWide());
  report.activeByDay = {{yearAt(3, 2), 0}};
  EXPECT_EQ(YourWeekContent(report, yearUTC).chart(), nullptr);  // no time: the figures alone
}

// The figures stand in three columns while the width holds them and in
// fewer on a narrow card, never wider than the card, each large figure at
// its whole line height.
TEST(YourWeekContentView, NarrowCardsStackTheFiguresInFewerColumns) {
  // The total is 198,000 seconds, or 55 hours, against one hour the week before, which makes the
  // change 5400%.
  auto report = weekReport(2 * 86'400 + 7 * 3'600, 3'600);  // a long figure and a long change line
  report.averageSleepSeconds = 7 * 3'600 + 50 * 60;
  report.dataBytes = 123.4e9;
  report.writtenBytes = 987.6e9;
  report.busiestDay = yearAt(3, 4);
  YourWeekContent content(report, yearUTC);
  content.show();
  // The widths are taken from the widget itself, so the cases hold whatever the font's
  // measurements are. The check below makes sure that the one- and three-column widths lie far
  // enough apart to tell the cases apart.
  const int threeColumns = content.sizeHint().width();
  const int oneColumn = content.minimumSizeHint().width();
  ASSERT_LT(oneColumn, threeColumns / 2);
  struct Case {
    int width;
    int columns;
  };
  // One pixel less than three columns need must give two, and at the narrowest width a single
  // column must still fit.
  for (const auto& c : {Case{threeColumns + 200, 3}, Case{threeColumns, 3}, Case{threeColumns - 1, 2},
                        Case{oneColumn + 1, 1}, Case{oneColumn, 1}}) {
    SCOPED_TRACE(c.width);
    content.resize(c.width, content.heightForWidth(c.width));
    settleYear();
    EXPECT_EQ(content.figureColumnsShown(), c.columns);
    EXPECT_GE(content.height(), content.layout()->totalHeightForWidth(c.width));
    const auto labels = content.findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    for (const auto* label : labels) {
      SCOPED_TRACE(label->text().toStdString());
      const QRect inContent(label->mapTo(&content, QPoint()), label->size());
      EXPECT_LE(inContent.right(), content.width() - 1);
      // A label smaller than its size hint would have its text cut.
      EXPECT_GE(label->width(), label->sizeHint().width());
      EXPECT_GE(label->height(), label->sizeHint().height());
    }
  }
}

// The picture is as tall as its week needs at its width: the name at its
// foot inside it, no text over another, no gap opened around the figures.
TEST(WeeklyImage, TheWholeWeekFitsItsHeight) {
  auto report = weekReport(9'000, 3'600);
  report.activeByDay = {{yearAt(3, 2), 3'600}, {yearAt(3, 3), 5'400}};
  report.topApps = {{{"org.gnome.TextEditor", "Text Editor"}, 3'600}};
  WeeklyImageView view(report, yearUTC);
  // Style and layout have to be applied before the height is asked for, or it could be measured
  // with other fonts and margins than those drawn.
  view.ensurePolished();
  view.layout()->activate();
  const int height = view.heightForWidth(WeeklyImageView::imageWidth);
  view.resize(WeeklyImageView::imageWidth, height);
  view.show();
  settleYear();
  EXPECT_LE(view.layout()->minimumSize().height(), height);
  std::vector<std::pair<QRect, std::string>> placed;
  for (const auto* label : view.findChildren<QLabel*>()) {
    // Hidden or empty labels draw no text, so they may lie under others.
    if (!label->isVisibleTo(&view) || label->text().isEmpty()) continue;
    const auto text = label->text().toStdString();
    const QRect at(label->mapTo(&view, QPoint()), label->size());
    EXPECT_TRUE(view.rect().contains(at)) << text;
    // Each label is compared with those placed before it, which covers every pair once.
    for (const auto& [other, otherText] : placed) EXPECT_FALSE(at.intersects(other)) << text << " on " << otherText;
    placed.emplace_back(at, text);
  }
  // Makes sure the loop saw a filled picture; with no labels at all, the checks above would pass
  // unnoticed.
  EXPECT_GT(placed.size(), 10u);
}

// The image is 1,440 pixels wide at the standard figure size whatever the
// user chose, and the choice is back once it is made.
TEST(WeeklyImage, StandardSizeWhateverTheFigureSize) {
  ombrelith::testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  Customization customization(preferences);
  // Tokens keep a pointer to this local object for the whole program, so it has to be taken back
  // before the test ends.
  Tokens::useCustomization(&customization);
  auto report = weekReport(9'000, 3'600);
  report.activeByDay = {{yearAt(3, 2), 3'600}, {yearAt(3, 3), 5'400}};
  report.topApps = {{{"org.gnome.TextEditor", "Text Editor"}, 3'600}};
  const auto standard = WeeklyImageView::png(report, ColorScheme::light);
  customization.setFigureSize(FigureSize::larger);
  const auto larger = WeeklyImageView::png(report, ColorScheme::dark);
  // The picture is made at the standard size, and afterwards the user's larger scale must be in
  // force again.
  EXPECT_EQ(customization.scale(), 1.25);
  // Stands before the ASSERT below, which leaves the test on failure and would otherwise keep a
  // pointer to a destroyed object.
  Tokens::useCustomization(nullptr);
  ASSERT_TRUE(standard && larger);
  const auto light = QImage::fromData(*standard, "PNG");
  const auto dark = QImage::fromData(*larger, "PNG");
  EXPECT_EQ(light.width(), 1'440);
  EXPECT_EQ(dark.width(), 1'440);
  // Equal heights show that the larger figure size did not reach the second picture.
  EXPECT_EQ(light.height(), dark.height());
  // A point near the corner is compared, to show that the colour scheme did take effect.
  EXPECT_GT(light.pixelColor(4, 4).lightness(), dark.pixelColor(4, 4).lightness());
  // The folder may not exist yet, and saving does not create it.
  std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
  EXPECT_TRUE(light.save(
      QString::fromStdString((std::filesystem::path(OMBRELITH_RENDER_DIR) / "weekly-image-light.png").string())));
  EXPECT_TRUE(dark.save(
      QString::fromStdString((std::filesystem::path(OMBRELITH_RENDER_DIR) / "weekly-image-dark.png").string())));
  EXPECT_EQ(YourWeekCard::imageFileName(), "Your week.png");
}

}  // namespace year_and_week_tests
}  // namespace ombrelith::ui
