/*
 * Checks the numbers and texts behind the widgets' figures without opening a window: sparkline
 * bars, battery symbol, memory gauge, day summary, day ribbon and the age line. Inputs are chosen
 * at the edges of each rule, such as both sides of a threshold, values that are not numbers, and
 * days with a clock change. The locale is passed as en_US wherever a formatted text is compared,
 * so the results don't depend on the machine's settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"
#include "OmbrelithWidgets/WidgetGeometry.h"
#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {
namespace {

// Fails every comparison, which shows which way each range check falls.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Sparkline, BarsStandInEqualSlotsOnAFixedScale) {
  // Thirty slots in 130 points are 4.333 wide; a bar takes 60 percent of that, 2.6, and is
  // centred, which leaves 0.867 on each side.
  const auto thirty = sparklineBars(std::vector<double>(30, 50), QRectF(0, 0, 130, 28));
  ASSERT_EQ(thirty.bars.size(), 30u);
  EXPECT_NEAR(thirty.bars[0].width(), 2.6, 1e-9);
  EXPECT_NEAR(thirty.bars[0].x(), 0.8666666, 1e-6);
  EXPECT_NEAR(thirty.bars[1].x(), 130.0 / 30 + 0.8666666, 1e-6);
  EXPECT_EQ(thirty.cornerRadius, 1);

  // A single slot of 100 points: the bar is 60 wide and starts at 10 + 20 = 30. It stands on the
  // bottom of the rectangle, 5 + 28 = 33.
  const auto one = sparklineBars({40}, QRectF(10, 5, 100, 28));
  ASSERT_EQ(one.bars.size(), 1u);
  EXPECT_DOUBLE_EQ(one.bars[0].width(), 60);
  EXPECT_DOUBLE_EQ(one.bars[0].x(), 30);
  EXPECT_DOUBLE_EQ(one.bars[0].bottom(), 33);

  // Narrow: the 1-point minimum, overlapping neighbours.
  const auto narrow = sparklineBars(std::vector<double>(30, 10), QRectF(0, 0, 10, 28));
  // A slot is a third of a point here, so 60 percent of it would be 0.2; the width is raised to 1,
  // and the corner radius comes down to half of that.
  EXPECT_DOUBLE_EQ(narrow.bars[0].width(), 1);
  EXPECT_GT(narrow.bars[0].right(), narrow.bars[1].left());
  EXPECT_DOUBLE_EQ(narrow.cornerRadius, 0.5);

  // Slots are 10 wide and bars 6. Zero, negative and not-a-number values all get a bar as high as
  // it is wide, 150 is cut to the full 28, and 50 gives half, 14.
  const auto heights = sparklineBars({0, 150, -5, nan, 50}, QRectF(0, 0, 50, 28));
  const double width = heights.bars[0].width();
  EXPECT_DOUBLE_EQ(heights.bars[0].height(), width);
  EXPECT_DOUBLE_EQ(heights.bars[1].height(), 28);
  EXPECT_DOUBLE_EQ(heights.bars[2].height(), width);
  EXPECT_DOUBLE_EQ(heights.bars[3].height(), width);
  EXPECT_DOUBLE_EQ(heights.bars[4].height(), 14);

  // No values, or a rectangle without width or height, give no bars at all.
  EXPECT_TRUE(sparklineBars({}, QRectF(0, 0, 50, 28)).bars.empty());
  EXPECT_TRUE(sparklineBars({5}, QRectF(0, 0, 0, 28)).bars.empty());
  EXPECT_TRUE(sparklineBars({5}, QRectF(0, 0, 20, 0)).bars.empty());
}

TEST(BatteryFigure, SymbolAndStateText) {
  // Pairs just at and just below a step, such as 88 and 87.9 or 13 and 12.9, pin the exact
  // thresholds.
  const std::vector<std::tuple<bool, double, std::string>> symbols{
      {true, 5, "battery.100percent.bolt"}, {false, 88, "battery.100percent"}, {false, 87.9, "battery.75percent"},
      {false, 63, "battery.75percent"},     {false, 38, "battery.50percent"},  {false, 13, "battery.25percent"},
      {false, 12.9, "battery.0percent"},    {false, nan, "battery.0percent"},
  };
  for (const auto& [charging, percent, symbol] : symbols)
    EXPECT_EQ(batterySymbol(charging, percent), symbol) << percent;
  EXPECT_EQ(batteryStateText(true, true), "Charging");
  EXPECT_EQ(batteryStateText(true, false), "Charging");
  EXPECT_EQ(batteryStateText(false, true), "On power");
  EXPECT_EQ(batteryStateText(false, false), "On battery");
}

TEST(MemoryFigure, GaugeFractionStaysWithinItsRange) {
  readouts::WidgetSnapshot s;
  s.memoryUsedBytes = 5;
  // Used bytes over an unknown total: the gauge must read 0, not infinity.
  s.memoryTotalBytes = 0;
  EXPECT_EQ(memoryFraction(s), 0);
  s.memoryTotalBytes = 20;
  EXPECT_DOUBLE_EQ(memoryFraction(s), 0.25);
  s.memoryUsedBytes = 40;
  EXPECT_EQ(memoryFraction(s), 1);
  EXPECT_EQ(gpuText(std::nullopt), "\u2013");
  EXPECT_EQ(percentText(23, "en_US"), "23%");
}

// Makes a mark from plain reference seconds; leaving out the end makes one that is a moment or
// still open.
readouts::WidgetDayMark mark(std::string kind, double start, std::optional<double> end = std::nullopt) {
  return {core::dateFromReference(start), end ? std::optional(core::dateFromReference(*end)) : std::nullopt,
          std::move(kind)};
}

TEST(TodaySummary, InUseAndSummaryTexts) {
  const std::vector<std::pair<double, std::optional<std::string>>> inUse{
      {59, std::nullopt}, {60, "1m in use"}, {7500, "2h 5m in use"}, {7200, "2h in use"}, {nan, std::nullopt}};
  for (const auto& [seconds, text] : inUse) EXPECT_EQ(inUseText(seconds, "en_US"), text) << seconds;

  using Today = readouts::WidgetSnapshot::Today;
  struct Case {
    std::string name;
    Today today;
    std::string summary;
  };
  // The last two values of each Today are the stored alert count and agent seconds. The busy mark
  // in the second case must add nothing to the summary, and 3900 seconds read as 1h 5m.
  const std::vector<Case> cases{
      {"empty", Today{{}, 0, {}, 0, 0.0}, "A quiet day so far"},
      {"all three", Today{{}, 0, {mark("slowdown", 10, 20), mark("slowdown", 30), mark("busy", 1, 2)}, 3, 3900.0},
       "Slowdowns: 2 \u00B7 Alerts: 3 \u00B7 Agents: 1h 5m"},
      {"count zero wins", Today{{}, 0, {mark("alert", 1), mark("alert", 2)}, 0, 0.0}, "A quiet day so far"},
      {"count absent", Today{{}, 0, {mark("alert", 1), mark("alert", 2)}, std::nullopt, 0.0}, "Alerts: 2"},
      {"agent marks", Today{{}, 0, {mark("agent", 0, 1800), mark("agent", 5000)}, std::nullopt, std::nullopt},
       "Agents: 30m"},
      {"59 agent seconds", Today{{}, 0, {}, std::nullopt, 59.0}, "A quiet day so far"},
  };
  for (const auto& c : cases) EXPECT_EQ(todaySummary(c.today, "en_US"), c.summary) << c.name;
}

TEST(DayRibbon, PlacesMarksAcrossTheDay) {
  // In UTC the day has 86400 seconds, so a ribbon 240 points wide gives 10 points an hour, and
  // every position below can be read from that.
  const core::LocalCalendar utc("Etc/UTC", "en_US");
  const core::Date start = utc.date(2026, 12, 18);
  const double s0 = core::referenceSeconds(start);
  readouts::WidgetSnapshot::Today today{start, 0, {}, 0, 0.0};
  today.marks = {mark("busy", s0 + 6 * 3600, s0 + 12 * 3600), mark("busy", s0 + 3600, s0 + 3610),
                 mark("sleep", s0 - 3600, s0 + 90000), mark("slowdown", s0 + 7200, s0 + 3600),
                 mark("alert", s0 + 43200)};
  const auto ribbon = DayRibbon::layout(today, core::dateFromReference(s0 + 64800), 240, 63, utc, "en_US");
  EXPECT_EQ(ribbon.span, 86400);
  EXPECT_EQ(ribbon.track, QRectF(0, 21, 240, 8));
  // The four marks with an end become stretches, in the order given; the alert has none and
  // becomes a moment.
  ASSERT_EQ(ribbon.stretches.size(), 4u);
  EXPECT_EQ(ribbon.stretches[0].rect, QRectF(60, 21, 60, 8));
  // Ten seconds would be about 0.03 points, so the width is raised to the minimum of 3.
  EXPECT_DOUBLE_EQ(ribbon.stretches[1].rect.width(), 3);       // ten seconds
  EXPECT_EQ(ribbon.stretches[2].rect, QRectF(0, 21, 240, 8));  // past both midnights
  EXPECT_EQ(ribbon.stretches[3].rect, QRectF(20, 21, 3, 8));   // ends before it starts
  ASSERT_EQ(ribbon.moments.size(), 1u);
  // Noon lies at 120; the 8-point dot is centred on it and so starts at 116.
  EXPECT_EQ(ribbon.moments[0].rect, QRectF(116, 21, 8, 8));
  // 64800 seconds is 18 hours, at 180. The line reaches 4 points beyond the track, which runs from
  // 21 to 29, at both ends.
  EXPECT_EQ(ribbon.nowFrom, QPointF(180, 17));
  EXPECT_EQ(ribbon.nowTo, QPointF(180, 33));
  ASSERT_EQ(ribbon.labels.size(), 4u);
  // ICU writes a narrow no-break space before the day period.
  const std::vector<std::string> texts{"12\u202FAM", "6\u202FAM", "12\u202FPM", "6\u202FPM"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ribbon.labels[i].text, texts[i]);
    EXPECT_DOUBLE_EQ(ribbon.labels[i].x, 60.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(ribbon.labels[i].centreY, 56.5);
  }
  // Before the day and after it, the now line stays at the edges.
  EXPECT_EQ(DayRibbon::layout(today, core::dateFromReference(s0 - 10), 240, 63, utc).nowX, 0);
  EXPECT_EQ(DayRibbon::layout(today, core::dateFromReference(s0 + 200000), 240, 63, utc).nowX, 240);
}

TEST(DayRibbon, DaysWithAClockChangeAreShorterOrLonger) {
  const core::LocalCalendar berlin("Europe/Berlin", "en_US");
  // In 2026 Berlin's clocks go forward on 29 March and back on 25 October, so these days last 23
  // and 25 hours.
  for (const auto& [day, hours] : std::vector<std::pair<int, double>>{{29, 23}, {25, 25}}) {
    const int month = hours == 23 ? 3 : 10;
    const core::Date start = berlin.date(2026, month, day);
    const readouts::WidgetSnapshot::Today today{start, 0, {}, 0, 0.0};
    // The width grows with the day's length to keep 10 points an hour in both cases.
    const auto ribbon = DayRibbon::layout(today, start, hours * 10, 63, berlin, "en_US");
    EXPECT_EQ(ribbon.span, hours * 3600);
    // 6 AM is 5 hours into the short day and 7 into the long one: 10 points an hour.
    EXPECT_DOUBLE_EQ(ribbon.labels[1].x, hours == 23 ? 50 : 70);
    EXPECT_EQ(ribbon.labels[1].text, "6\u202FAM");
  }
}

TEST(UpdatedAgo, CountsWholeMinutes) {
  const auto t = core::dateFromReference(1000);
  const auto later = [&](double s) { return core::dateFromReference(1000 + s); };
  EXPECT_EQ(updatedAgoText(t, later(10), "en_US"), "Updated 1 minute ago");
  EXPECT_EQ(updatedAgoText(t, later(300), "en_US"), "Updated 5 minutes ago");
  // 3900 seconds are 65 minutes, so both units appear; the 7200 below is exactly 2 hours, and the
  // minutes are left out.
  EXPECT_EQ(updatedAgoText(t, later(3900), "en_US"), "Updated 1 hour, 5 minutes ago");
  EXPECT_EQ(updatedAgoText(t, later(7200), "en_US"), "Updated 2 hours ago");
}

}  // namespace
}  // namespace ombrelith::widgets
