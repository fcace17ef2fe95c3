#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "HistoryFakes.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/History/HistoryStripModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace history_strip_model_tests {

using core::Date;
using core::Metric;
using core::SeriesPoint;
using M = core::Metric;

using history_fakes::BareHistory;
using history_fakes::now;
using history_fakes::ScriptedHistory;

struct StripFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::shared_ptr<ScriptedHistory> store = std::make_shared<ScriptedHistory>();
  AppServices hub{metrics,
                  store,
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  // Work waits here until the test lets it run, so a load can be overtaken.
  std::deque<std::function<void()>> pending;
  bool deferred = false;

  StripFixture() {
    hub.setRunner([this](std::function<void()> work) {
      if (deferred)
        pending.push_back(std::move(work));
      else
        work();
    });
    metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  }

  StripContext context() {
    StripContext c{hub.pageServices(), *metrics, prefs, hub.models().appHistory()};
    c.now = [] { return now; };
    c.calendar = [] { return core::LocalCalendar("UTC"); };
    c.refreshes = false;
    return c;
  }
  static HistoryStripModel::Plan plan(std::vector<Metric> metrics, std::optional<Metric> top = M::cpu,
                                      bool throttling = false) {
    return {"test", "Test", std::move(metrics), top, throttling, {}};
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void runPending() {
    while (!pending.empty()) {
      auto work = std::move(pending.front());
      pending.pop_front();
      work();
    }
    settle();
  }
  std::unique_ptr<HistoryStripModel> shown(HistoryStripModel::Plan s,
                                           core::HistoryRange range = core::HistoryRange::h24) {
    auto model = std::make_unique<HistoryStripModel>(std::move(s), range, context());
    model->setOnScreen(true);
    settle();
    return model;
  }
};

SeriesPoint at(double hoursAgo, double average, double maximum) {
  return {now - std::chrono::duration<double>(hoursAgo * 3600), average, maximum};
}

TEST(HistoryStripInterval, LadderByWidthRangeAndMetrics) {
  using R = core::HistoryRange;
  struct Case {
    double width;
    std::size_t metrics;
    std::vector<double> expected;  // h12 ... y1
  };
  const std::vector<Case> cases{
      {0, 1, {300, 600, 3'600, 14'400, 43'200, 259'200}},
      {300, 1, {600, 900, 7'200, 28'800, 86'400, 604'800}},
      {0, 2, {600, 1'200, 7'200, 28'800, 86'400, 604'800}},
      {0, 0, {300, 600, 3'600, 14'400, 43'200, 259'200}},  // no metric counts as one
      {std::numeric_limits<double>::infinity(), 1, {43'200, 86'400, 604'800, 2'592'000, 2'592'000, 2'592'000}},
  };
  for (const auto& c : cases) {
    int i = 0;
    for (const auto range : {R::h12, R::h24, R::d7, R::d30, R::d90, R::y1})
      EXPECT_EQ(HistoryStripModel::chooseInterval(c.width, c.metrics, range), c.expected[i++])
          << c.width << " " << c.metrics << " " << i;
  }
  // 600 and 630 points both ask for 180 bars.
  EXPECT_EQ(HistoryStripModel::chooseInterval(600, 1, R::h24), HistoryStripModel::chooseInterval(630, 1, R::h24));
}

TEST(HistoryStripShares, PercentOfThePositiveSum) {
  const auto shares = percentShares({{{"a", "A"}, 3}, {{"b", "B"}, 1}, {{"c", "C"}, -2}});
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_DOUBLE_EQ(shares[0].value, 75);
  EXPECT_DOUBLE_EQ(shares[1].value, 25);
  EXPECT_DOUBLE_EQ(shares[2].value, 0);
  EXPECT_TRUE(percentShares({{{"a", "A"}, 0}, {{"b", "B"}, -1}}).empty());
  EXPECT_TRUE(percentShares({}).empty());
}

TEST_F(StripFixture, OneLoadReadsInOrderAndStoresEverything) {
  store->points[M::cpu] = {at(30, 99, 99), at(2, 10, 20), at(1, 30, 40)};  // the first lies before the range
  // Two neighbouring bars reach serious (2) and critical (3); a fair one (1) does not count.
  store->points[M::thermalPressure] = {at(2, 1, 1), at(1, 1, 2), at(50.0 / 60, 0, 3), at(0.2, 0, 0)};
  store->ranking[M::cpu] = {{{"x", "Xcode"}, 40}, {{"s", "Safari"}, 10}};
  store->previous[M::cpu] = {{{"x", "Xcode"}, 20}};
  core::HistoryNote note{core::UUID::random(), at(1, 0, 0).at, "Installed the new driver"};
  store->kept = {note};
  (void)prefs.setBool(PreferenceKey::historyComparesPrevious, true);
  auto model = shown(plan({M::cpu}, M::cpu, true));
  EXPECT_EQ(store->calls,
            (std::vector<std::string>{"series cpu", "top 5", "before 50", "series thermalPressure", "notes"}));
  ASSERT_EQ(model->series().at(M::cpu).size(), 2u);
  EXPECT_EQ(model->loadedFor(), "test h24");
  EXPECT_EQ(model->topApps().size(), 2u);
  EXPECT_EQ(model->changes().at("x").label(), "+100%");
  EXPECT_TRUE(model->changes().at("s").isNew());
  EXPECT_EQ(model->notes(), std::vector<core::HistoryNote>{note});
  EXPECT_FALSE(model->power().has_value());
  // Thermal bars reaching 2 merge into one throttled stretch.
  ASSERT_EQ(model->bars().throttled.size(), 1u);
  EXPECT_EQ(model->bars().interval, 600);
  EXPECT_EQ(model->spokenSummary().rfind("Average 20%, peak 40% at ", 0), 0u);
}

TEST_F(StripFixture, EnergyImpactSharesBatteryPowerAndAFailingStore) {
  for (int i = 0; i < 200; ++i)
    store->ranking[M::energyImpact].push_back({{"a" + std::to_string(i), "App"}, i < 5 ? 10.0 : 0.5});
  store->points[M::batteryLevel] = {at(3, 80, 80), at(2, 60, 60), at(1, 70, 70)};
  store->points[M::powerDraw] = {at(3, 8'000, 12'000), at(2, 10'000, 31'000)};
  auto model = shown(HistoryStripModel::Plan::forTab(MetricTab::battery, true));
  ASSERT_EQ(model->topApps().size(), 5u);
  EXPECT_NEAR(model->topApps()[0].value, 10.0 / (50 + 195 * 0.5) * 100, 1e-9);
  ASSERT_TRUE(model->power().has_value());
  EXPECT_DOUBLE_EQ(model->power()->peakMW, 31'000);
  // Points begin 21 hours after the range's start: the caption says since when.
  EXPECT_EQ(model->caption().rfind("Since ", 0), 0u);
  EXPECT_NE(model->caption().find("used 20%, charged 10%"), std::string::npos);

  // Every call failing: the load completes with nothing to show.
  store->fails = true;
  hub.bumpHistoryGeneration();
  settle();
  EXPECT_FALSE(model->hasPoints());
  EXPECT_TRUE(model->topApps().empty());
  EXPECT_FALSE(model->power().has_value());
  EXPECT_EQ(model->caption(), "24 h");
  EXPECT_EQ(model->emptyText(), "None yet");
}

TEST_F(StripFixture, AnOvertakenLoadStoresNothing) {
  store->points[M::cpu] = {at(2, 10, 20)};
  deferred = true;
  auto model = shown(plan({M::cpu}));
  ASSERT_EQ(pending.size(), 1u);
  model->setRange(core::HistoryRange::d7);  // the key changes mid-load
  ASSERT_EQ(pending.size(), 2u);
  pending.front()();  // the old load answers first
  pending.pop_front();
  settle();
  EXPECT_EQ(model->loadsCompleted(), 0);
  EXPECT_FALSE(model->loadedFor().has_value());
  runPending();
  EXPECT_EQ(model->loadedFor(), "test d7");
}

TEST_F(StripFixture, AHiddenStripKeepsWhatItHolds) {
  store->points[M::cpu] = {at(2, 10, 20)};
  auto model = shown(plan({M::cpu}));
  const auto loads = model->loadsCompleted();
  metrics->setVisible(false, LiveMetrics::Surface::mainWindow);  // the window goes away
  hub.bumpHistoryGeneration();
  settle();
  EXPECT_EQ(model->loadsCompleted(), loads);
  metrics->setVisible(true, LiveMetrics::Surface::mainWindow);  // back on screen: reload at once
  settle();
  EXPECT_EQ(model->loadsCompleted(), loads + 1);
}

TEST_F(StripFixture, PinClicksKeysAndTheBusiestBar) {
  store->points[M::cpu] = {at(5, 10, 10), at(3, 50, 50), at(1, 50, 60)};
  store->moment = {{{"x", "Xcode"}, 12}};
  auto model = shown(plan({M::cpu}));
  const auto bars = model->mainBars();
  ASSERT_EQ(bars.size(), 3u);
  using K = HistoryStripModel::Key;
  EXPECT_FALSE(model->handleKey(K::escape));  // nothing pinned: the window's own Escape runs
  EXPECT_TRUE(model->handleKey(K::left));     // no pin: the last bar
  EXPECT_EQ(model->pinned(), bars[2]);
  EXPECT_TRUE(model->handleKey(K::right));  // at the end: handled, unchanged
  EXPECT_EQ(model->pinned(), bars[2]);
  EXPECT_TRUE(model->handleKey(K::left));
  EXPECT_EQ(model->pinned(), bars[1]);
  EXPECT_TRUE(model->isDimmed(bars[0]));
  EXPECT_FALSE(model->isDimmed(bars[1]));
  settle();
  ASSERT_TRUE(model->momentApps().has_value());
  EXPECT_EQ(model->shownApps().size(), 1u);
  EXPECT_TRUE(model->handleKey(K::escape));
  EXPECT_FALSE(model->pinned().has_value());

  model->togglePin(bars[0]);
  EXPECT_EQ(model->pinned(), bars[0]);
  EXPECT_FALSE(model->momentApps().has_value());  // a new pin starts loading again
  EXPECT_EQ(model->emptyText(), "Loading…");
  model->togglePin(bars[0]);  // the same bar again unpins
  EXPECT_FALSE(model->pinned().has_value());
  model->pinBusiestBar();  // equal averages: the earlier bar
  EXPECT_EQ(model->pinned(), bars[1]);
  model->setRange(core::HistoryRange::d7);  // a new range clears the pin
  EXPECT_FALSE(model->pinned().has_value());

  auto inert = shown(plan({M::cpu}, std::nullopt));
  inert->togglePin(inert->mainBars().front());
  EXPECT_FALSE(inert->pinned().has_value());
  EXPECT_FALSE(inert->handleKey(K::left));
}

TEST_F(StripFixture, CaptionsAndTheComparedPanel) {
  store->points[M::energyImpact] = {at(2, 4, 9)};
  auto energy = shown(plan({M::energyImpact}, M::energyImpact));
  EXPECT_EQ(energy->caption().rfind("Energy score 4.0 · peak 9.0 · ", 0), 0u) << energy->caption();

  store->points[M::cpu] = {at(2, 10, 20)};
  store->ranking[M::cpu] = {{{"x", "Xcode"}, 40}};
  (void)prefs.setBool(PreferenceKey::historyComparesPrevious, true);
  auto model = shown(plan({M::cpu}));
  EXPECT_EQ(model->caption().rfind("10% · peak 20% · ", 0), 0u) << model->caption();
  // Bars of two metrics draw averages on an axis scaled to them: a peak
  // reading far above it is not what the caption gives.
  store->points[M::diskWrite] = {at(2, 30'000'000, 526'000'000)};
  store->points[M::diskRead] = {at(2, 1'000'000, 2'000'000)};
  auto disk = shown(plan({M::diskWrite, M::diskRead}));
  EXPECT_EQ(disk->caption().rfind("Average 30.0 MB/s · ", 0), 0u) << disk->caption();
  EXPECT_EQ(disk->caption().find("526"), std::string::npos) << disk->caption();
  EXPECT_EQ(model->panelHeader(), "Top apps · 24 h");
  // No previous period: no changes, so the note shows and the change column is empty.
  EXPECT_TRUE(model->showsCompareNote());
  EXPECT_EQ(model->rowChange("x"), (std::pair<std::string, bool>{"", false}));
  (void)prefs.setBool(PreferenceKey::historyComparesPrevious, false);
  settle();
  EXPECT_FALSE(model->rowChange("x").has_value());
  EXPECT_FALSE(model->showsCompareNote());
}

TEST_F(StripFixture, AStoreWithoutNotesOrSpansGivesNoneOfThem) {
  auto bare = std::make_shared<BareHistory>();
  hub.replaceStores(bare, std::make_shared<simulated::SimulatedAlertStateStore>());
  auto model = shown(plan({M::cpu}));
  EXPECT_TRUE(model->notes().empty());
  model->togglePin(model->mainBars().front());
  settle();
  ASSERT_TRUE(model->momentApps().has_value());
  EXPECT_EQ(model->emptyText(), "None yet");
}

TEST(HistoryStripTexts, BarTimesSpokenSummaryAndPowerLine) {
  const core::LocalCalendar zone("UTC");
  const Date day = zone.date(2026, 3, 3);
  const HistoryBin wholeDay{day, zone.addingDays(day, 1), 1, 2};
  EXPECT_EQ(HistoryStripModel::barTime(wholeDay, core::HistoryRange::d30, zone), "Mar 3, 2026");
  const HistoryBin week{day, zone.addingDays(day, 7), 1, 2};
  EXPECT_EQ(HistoryStripModel::barTime(week, core::HistoryRange::y1, zone), "Mar 3\u2009\u2013\u20099");
  const HistoryBin quarter{day + std::chrono::hours(14), day + std::chrono::minutes(14 * 60 + 15), 1, 2};
  EXPECT_EQ(HistoryStripModel::barTime(quarter, core::HistoryRange::h24, zone), "2:00\u202fPM");
  EXPECT_EQ(HistoryStripModel::barTime(quarter, core::HistoryRange::d7, zone), "Mar 3, 2026, 2:00\u202fPM");
  EXPECT_EQ(HistoryStripModel::barLabel(quarter, zone), "Tue, 2:00\u2009\u2013\u20092:15\u202fPM");

  // Maxima 3, 7, 7: the first 7 names the time.
  const std::vector<SeriesPoint> points{
      {day + std::chrono::hours(1), 1, 3}, {day + std::chrono::hours(2), 2, 7}, {day + std::chrono::hours(3), 3, 7}};
  EXPECT_EQ(HistoryStripModel::spokenCaption(points, M::cpu, core::HistoryRange::h24, zone),
            "Average 2%, peak 7% at 2:00\u202fAM");
  EXPECT_FALSE(HistoryStripModel::spokenCaption({}, M::cpu, core::HistoryRange::h24, zone).has_value());

  core::PowerSummary power{8'200, 31'000, std::nullopt};
  EXPECT_EQ(HistoryStripModel::powerLine(power, core::HistoryRange::h24, zone), "Average 8.2 W · peak 31 W");
  power.since = day + std::chrono::minutes(14 * 60 + 15);
  EXPECT_EQ(HistoryStripModel::powerLine(power, core::HistoryRange::h24, zone),
            "Since 2:15\u202fPM: average 8.2 W · peak 31 W");
}

// The bars are filled straight into the chart's picture: each lands in its
// slot in the opaque tint at 1x and 2x, and the plot between bars stays clear.
TEST_F(StripFixture, BarsFillTheirSlotsAtEveryScale) {
  for (int hour = 1; hour <= 20; ++hour) store->points[M::cpu].push_back(at(hour, 50, 50));
  auto plan = StripFixture::plan({M::cpu}, std::nullopt);
  plan.tint = {QColor(0, 122, 255), QColor(10, 132, 255)};
  HistoryStrip strip(plan, core::HistoryRange::h24, context());
  strip.setScheme(ColorScheme::light);
  strip.resize(700, 210);
  strip.show();
  settle();
  auto* chart = strip.chart();
  const auto& bars = strip.model().mainBars();
  ASSERT_GE(bars.size(), 10u);
  ASSERT_LE(strip.model().bars().interval, 1'800);  // bars narrower than the hour between points
  const QRectF plot = chart->plotRect();
  const ChartKit::TimeScale time{chart->domainStart(), strip.model().loadedAt(), plot};
  const QRgb tint = QColor(0, 122, 255).rgba();
  for (const int scale : {1, 2}) {
    QImage image(chart->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    chart->render(&image);
    std::size_t checked = 0;
    for (const auto& bin : bars) {
      if (!(bin.average > 0)) continue;
      const auto within = [&](double share) {
        return time.x(bin.start + std::chrono::duration<double>(bin.seconds() * share));
      };
      const double y = plot.bottom() - 3;
      const double middle = within(0.15 + HistoryStrip::groupShare / 2);
      if (middle < plot.left() + 4 || middle > plot.right() - 4) continue;
      EXPECT_EQ(image.pixel(static_cast<int>(middle * scale), static_cast<int>(y * scale)), tint)
          << "scale " << scale << ", x " << middle;
      // Half an hour before the bar, between two hourly points, the plot
      // looks as it does above the bars at that x.
      const int gap = static_cast<int>(time.x(bin.start - std::chrono::minutes(30)) * scale);
      EXPECT_EQ(image.pixel(gap, static_cast<int>(y * scale)),
                image.pixel(gap, static_cast<int>((plot.top() + 3) * scale)))
          << "scale " << scale << ", the gap before x " << middle;
      ++checked;
    }
    EXPECT_GE(checked, 10u);
  }
}

// A computer whose GPU gives no figures never gathers its history: the empty
// strip says why instead of asking to wait, and asks again once a snapshot
// carries a GPU reading.
TEST_F(StripFixture, AnEmptyGPUStripSaysWhyItStaysEmpty) {
  const auto absence = MetricFigures::gpuAbsence();
  if (!absence) GTEST_SKIP() << "this machine has a GPU whose use can be read";
  auto withoutGPU = std::make_shared<core::Snapshot>();
  metrics->apply(withoutGPU);
  HistoryStrip strip(StripFixture::plan({M::gpu}, std::nullopt), core::HistoryRange::h24, context());
  auto* note = strip.findChild<QLabel*>(QStringLiteral("emptyNote"));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text().toStdString(), MetricFigures::gpuAbsenceText(*withoutGPU, absence));
  auto withGPU = std::make_shared<core::Snapshot>();
  withGPU->system.gpu = core::GPUStats{"GPU", 10, std::nullopt};
  metrics->apply(withGPU);
  EXPECT_EQ(note->text(), "Ombrelith records a point every minute. Check back soon.");
}

// Every value label fits beside the plot, however wide its unit makes it (a
// fixed axis cut "4.0 MB/s" short); the bars are binned for the whole
// chart, the labels' room included.
TEST_F(StripFixture, TheValueAxisFitsItsWidestLabel) {
  struct Case {
    Metric metric;
    double peak;
  };
  for (const auto& [metric, peak] : {Case{M::cpu, 80}, Case{M::diskWrite, 3.9e6}, Case{M::netIn, 9.3e8}}) {
    SCOPED_TRACE(core::title(metric));
    store->points[metric].clear();
    for (int hour = 1; hour <= 20; ++hour) store->points[metric].push_back(at(hour, peak / 2, peak));
    HistoryStrip strip(StripFixture::plan({metric}, std::nullopt), core::HistoryRange::h24, context());
    strip.resize(700, 210);
    strip.show();
    settle();
    auto* chart = strip.chart();
    const QRectF plot = chart->plotRect();
    const QFontMetricsF font(Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2()));
    const auto ticks = ChartKit::niceTicks(0, strip.highestPlotted(), 3);
    ASSERT_GE(ticks.size(), 2u);
    for (const double tick : ticks) {
      const auto label = QString::fromStdString(core::Formatters::axis(tick, metric));
      EXPECT_LE(plot.right() + 4 + font.horizontalAdvance(label), chart->width()) << label.toStdString();
    }
    EXPECT_EQ(strip.model().chartWidth(), chart->width());
  }
}

// The bar length of each range at a given chart width, the value axis
// counted in: a chart 300 points wide takes 15-minute bars over 24 hours.
TEST_F(StripFixture, TheBarIntervalOfEachRangeFollowsTheWholeChartWidth) {
  using R = core::HistoryRange;
  for (int hour = 1; hour <= 20; ++hour) store->points[M::cpu].push_back(at(hour, 40, 90));
  struct Case {
    int chartWidth;
    std::vector<double> expected;  // h12 ... y1
  };
  const std::vector<Case> cases{
      {300, {600, 900, 7'200, 28'800, 86'400, 604'800}},  // 100 bars
      {600, {300, 600, 3'600, 14'400, 43'200, 259'200}},  // 180, the most a strip draws
  };
  HistoryStrip strip(StripFixture::plan({M::cpu}, std::nullopt), R::h12, context());
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  for (const auto& c : cases) {
    strip.resize(c.chartWidth + 2 * pad, 210);
    strip.show();
    settle();
    ASSERT_EQ(strip.chart()->width(), c.chartWidth);
    std::size_t i = 0;
    for (const auto range : {R::h12, R::h24, R::d7, R::d30, R::d90, R::y1}) {
      strip.model().setRange(range);
      settle();
      EXPECT_EQ(strip.model().bars().interval, c.expected[i++]) << c.chartWidth << " " << core::label(range);
    }
  }
}

// A throttled stretch carries the high thermometer at its top, which tells
// what it means to the pointer and to assistive technology.
TEST_F(StripFixture, AThrottledStretchIsLabelledThermalPressureWasHigh) {
  for (int hour = 1; hour <= 20; ++hour) store->points[M::cpu].push_back(at(hour, 40, 90));
  store->points[M::thermalPressure] = {at(6, 3, 3), at(5.9, 3, 3), at(2, 0, 0)};
  HistoryStrip strip(StripFixture::plan({M::cpu}, std::nullopt, true), core::HistoryRange::h24, context());
  strip.setScheme(ColorScheme::light);
  strip.resize(700, 210);
  strip.show();
  settle();
  ASSERT_EQ(strip.model().bars().throttled.size(), 1u);
  auto* chart = strip.chart();
  auto* accessible = QAccessible::queryAccessibleInterface(chart);
  ASSERT_NE(accessible, nullptr);
  QAccessibleInterface* mark = nullptr;
  for (int i = 0; i < accessible->childCount(); ++i)
    if (accessible->child(i)->text(QAccessible::Name) == "Thermal pressure was high") mark = accessible->child(i);
  ASSERT_NE(mark, nullptr);
  // Over the stretch's middle, at the plot's top.
  const QRect global = mark->rect();
  const QRectF area(chart->mapFromGlobal(global.topLeft()), global.size());
  const auto& span = strip.model().bars().throttled.front();
  const QRectF plot = chart->plotRect();
  const ChartKit::TimeScale time{chart->domainStart(), strip.model().loadedAt(), plot};
  EXPECT_NEAR(area.center().x(), (time.x(span.start) + time.x(span.end)) / 2, 1);
  EXPECT_NEAR(area.top(), plot.top(), 1);

  // The symbol is drawn there, in orange.
  QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  chart->render(&image);
  const QColor orange = Tokens::Colors::system(SystemColor::orange, ColorScheme::light);
  int orangePixels = 0;
  for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y)
    for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
      const QColor pixel = QColor::fromRgba(image.pixel(x, y));
      if (pixel.alpha() > 200 && std::abs(pixel.hue() - orange.hue()) < 10) ++orangePixels;
    }
  EXPECT_GT(orangePixels, 4);
}

// A stretch whose first bar began before the window, or whose last runs on
// past its end, keeps its thermometer whole inside the plot, over the part
// of it on screen.
TEST_F(StripFixture, AThrottleMarkAtAnEdgeStaysWholeInsideThePlot) {
  for (int hour = 1; hour <= 20; ++hour) store->points[M::cpu].push_back(at(hour, 40, 90));
  const QColor orange = Tokens::Colors::system(SystemColor::orange, ColorScheme::light);
  // High pressure from `from` to `to` hours ago, a point every three minutes.
  const auto hot = [](double from, double to) {
    std::vector<SeriesPoint> points;
    for (double hours = from; hours >= to; hours -= 0.05) points.push_back(at(hours, 3, 3));
    return points;
  };
  struct Case {
    const char* name;
    double from, to;  // hours ago
  };
  const Case cases[] = {{"inside", 12, 11}, {"from before the window", 24.6, 23.7}, {"on past the end", 0.8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store->points[M::thermalPressure] = hot(c.from, c.to);
    HistoryStrip strip(StripFixture::plan({M::cpu}, std::nullopt, true), core::HistoryRange::h24, context());
    strip.setScheme(ColorScheme::light);
    strip.resize(700, 210);
    strip.show();
    settle();
    ASSERT_EQ(strip.model().bars().throttled.size(), 1u);
    auto* chart = strip.chart();
    const QRectF plot = chart->plotRect();
    const ChartKit::TimeScale time{chart->domainStart(), strip.model().loadedAt(), plot};
    const QRectF mark = chart->throttleMark(strip.model().bars().throttled.front());
    EXPECT_GE(mark.left(), plot.left() - 0.5);
    EXPECT_LE(mark.right(), plot.right() + 0.5);
    // Over the part of the stretch on screen.
    const auto& span = strip.model().bars().throttled.front();
    EXPECT_GE(mark.center().x(), std::max(time.x(span.start), plot.left()) - 1);
    EXPECT_LE(mark.center().x(), std::min(time.x(span.end), plot.right()) + 1);

    // The symbol is drawn there whole, not cut by the plot's edge.
    QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    chart->render(&image);
    int inside = 0;
    for (int y = static_cast<int>(mark.top()); y < static_cast<int>(mark.bottom()); ++y)
      for (int x = static_cast<int>(mark.left()); x < static_cast<int>(mark.right()); ++x) {
        const QColor pixel = QColor::fromRgba(image.pixel(x, y));
        if (pixel.alpha() > 200 && std::abs(pixel.hue() - orange.hue()) < 10) ++inside;
      }
    EXPECT_GT(inside, 20);
  }
}

}  // namespace history_strip_model_tests
}  // namespace ombrelith::ui

namespace ombrelith::ui {
namespace history_strip_model_tests {

// The chart's drawn parts as a reader lists them: name → value.
std::multimap<std::string, std::string> readParts(QWidget* chart) {
  std::multimap<std::string, std::string> parts;
  auto* accessible = QAccessible::queryAccessibleInterface(chart);
  for (int i = 0; i < accessible->childCount(); ++i)
    if (auto* part = accessible->child(i); part && !part->object())
      parts.emplace(part->text(QAccessible::Name).toStdString(), part->text(QAccessible::Value).toStdString());
  return parts;
}

bool anyPart(const std::multimap<std::string, std::string>& parts, const std::string& name, const std::string& value) {
  return std::any_of(parts.begin(), parts.end(), [&](const auto& part) {
    return part.first.find(name) != std::string::npos && part.second.find(value) != std::string::npos;
  });
}

TEST_F(StripFixture, EveryMarkAndAxisLabelOfTheChartIsAPartWithItsText) {
  store->points[M::cpu] = {at(3, 40, 90), at(2, 20, 30)};
  store->points[M::thermalPressure] = {at(3, 3, 3), at(2.9, 3, 3), at(1, 0, 0)};
  store->kept = {{core::UUID::random(), at(2.5, 0, 0).at, "Installed the new driver"}};
  HistoryStrip strip(StripFixture::plan({M::cpu}, M::cpu, true), core::HistoryRange::h24, context(), 60.0);
  strip.resize(700, 210);
  strip.show();
  settle();
  auto* chart = QAccessible::queryAccessibleInterface(strip.chart());
  EXPECT_EQ(chart->role(), QAccessible::Chart);
  EXPECT_EQ(chart->text(QAccessible::Name).toStdString(), "Test history, 24 h");
  EXPECT_EQ(chart->text(QAccessible::Value).toStdString(), strip.model().spokenSummary());
  EXPECT_FALSE(strip.model().spokenSummary().empty());

  const auto parts = readParts(strip.chart());
  // One bar alone: its peak behind its average, each from its start to its end.
  EXPECT_TRUE(anyPart(parts, "From: ", "Zero: 0%, Peak: 90%"));
  EXPECT_TRUE(anyPart(parts, ", To: ", "Zero: 0%, Average: 40%"));
  EXPECT_TRUE(anyPart(parts, "Thermal pressure was high", "From: "));
  EXPECT_TRUE(anyPart(parts, "Alert threshold", "60%"));
  EXPECT_TRUE(anyPart(parts, "Note: ", "Installed the new driver"));
  EXPECT_FALSE(anyPart(parts, "Selected", ""));
  // The axes' labels: the hours along the bottom, the percentages beside.
  const core::LocalCalendar utc("UTC");
  const auto marks =
      HistoryStrip::axisValues(core::HistoryRange::h24, strip.chart()->domainStart(), strip.model().loadedAt(), utc);
  ASSERT_FALSE(marks.empty());
  for (const auto mark : marks) EXPECT_GT(parts.count(HistoryStrip::axisLabel(core::HistoryRange::h24, mark, utc)), 0u);
  EXPECT_EQ(parts.count("0%"), 1u);

  // The hovered bar's rule reads as selected, with the bar's time.
  strip.model().setSelection(at(2, 0, 0).at);
  EXPECT_TRUE(anyPart(readParts(strip.chart()), "Selected", ""));

  // Several metrics: each bar says whose it is, and no peaks are drawn.
  store->points[M::gpu] = {at(2, 10, 15)};
  HistoryStrip two(StripFixture::plan({M::cpu, M::gpu}), core::HistoryRange::h24, context());
  two.resize(700, 210);
  two.show();
  settle();
  const auto both = readParts(two.chart());
  EXPECT_TRUE(anyPart(both, "GPU, From: ", "Average: 10%"));
  EXPECT_FALSE(anyPart(both, "", "Peak"));
}

}  // namespace history_strip_model_tests
}  // namespace ombrelith::ui
