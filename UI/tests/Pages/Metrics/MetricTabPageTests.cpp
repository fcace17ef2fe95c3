#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <filesystem>
#include <limits>
#include <map>

#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Metrics/FigureCardViews.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarTabsViews.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageServices.h"
#include "UI/Shell/SidebarItem.h"

namespace ombrelith::ui {
namespace metric_tab_page_tests {

// A hub over the demonstration's deterministic snapshots, fed by hand, with
// blocking calls run at once on the calling thread.
struct DemoHub {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<simulated::SimulatedSnapshotSource> snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  // The demonstration's history, fed the same snapshots when there is one.
  std::shared_ptr<simulated::SimulatedHistoryStore> recorded;
  std::unique_ptr<AppServices> hub;

  explicit DemoHub(bool withHistory) {
    std::shared_ptr<core::HistoryStore> history;
    if (withHistory) {
      recorded = std::make_shared<simulated::SimulatedHistoryStore>();
      history = std::make_shared<simulated::SimulatedThirtyDayHistory>(recorded, core::ReferenceClock::now());
    }
    hub = std::make_unique<AppServices>(
        metrics, std::move(history), std::make_shared<simulated::SimulatedAlertStateStore>(),
        core::AlertSettings::defaults(), devServers, devServers, [](const core::AlertSettings&) {}, prefs);
    hub->setRunner([](std::function<void()> work) { work(); });
    metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  }
  MetricPageModels models() { return {hub->metrics(), hub->hotspot(), hub->appHistory()}; }
  void feed(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      auto snapshot = std::make_shared<core::Snapshot>(snapshots->tick());
      if (recorded) (void)recorded->record(*snapshot);
      metrics->apply(snapshot);
    }
  }
};

void settleEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(MetricTabPageView, EachTabShowsTheModelsFiguresAndADashBeforeTheFirstSnapshot) {
  DemoHub demo(false);
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.models(), demo.hub->pageServices());
    EXPECT_EQ(page.headline().content().figure, "\u2013") << static_cast<int>(tab);
    EXPECT_EQ(page.headline().content().caption, "Sampling…");
    EXPECT_TRUE(page.figures().grid().figures().empty());
    EXPECT_TRUE(page.noteText().isEmpty());
  }
  demo.feed(5);
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.models(), demo.hub->pageServices());
    const auto& snapshot = *demo.metrics->snapshot();
    const auto headline = MetricFigures::headline(tab, snapshot, demo.metrics->figureChoices());
    EXPECT_EQ(page.headline().content().figure, headline.text) << static_cast<int>(tab);
    EXPECT_EQ(page.headline().content().caption, MetricFigures::caption(tab, snapshot, demo.metrics->figureChoices()));
    EXPECT_EQ(page.headline().content().sparkline.size(), demo.metrics->sparkline(tab).size());
    EXPECT_EQ(page.figures().grid().figures(), MetricFigures::figures(tab, snapshot));
    EXPECT_GT(page.appRows(), 0);
    // A new snapshot moves the page along.
    const auto points = demo.metrics->sparkline(tab).size();
    demo.feed(1);
    EXPECT_EQ(page.headline().content().sparkline.size(), points + 1);
    EXPECT_EQ(page.headline().content().figure,
              MetricFigures::headline(tab, *demo.metrics->snapshot(), demo.metrics->figureChoices()).text);
  }
}

TEST(MetricTabPageView, DiskAndNetworkTabsAddTodaysTotals) {
  DemoHub demo(true);
  demo.feed(2);
  MetricTabPage page(MetricTab::disk, demo.models(), demo.hub->pageServices());
  settleEvents();
  const auto& figures = page.figures().grid().figures();
  ASSERT_GE(figures.size(), 5u);
  EXPECT_EQ(figures[3].label, "Read today");
  EXPECT_EQ(figures[4].label, "Written today");
}

TEST(MetricTabPageView, SecondaryFiguresKeepTheirGridAfterTheColumnsChange) {
  // Built at three columns first (as before the first resize), then at two,
  // in a card taller than its figures: the long label gets half the card, not
  // a third beside an emptied column, and the last row ("Fan") sits at the
  // same step as the others, not pushed down by a row stretch of the old grid.
  const std::string longLabel = "Performance cores (10)";
  std::vector<Figure> figures;
  for (const auto* label : {"Source", "Time remaining", "Cycle count", "Max capacity", longLabel.c_str(), "Apps' power",
                            "CPU temperature", "GPU temperature", "Fan"})
    figures.push_back({label, "12%", {}});
  SecondaryFiguresCardView card;
  card.resize(460, 400);
  card.setFigures(figures, 3);
  card.show();
  settleEvents();
  card.setFigures(figures, 2);
  settleEvents();
  std::map<std::string, QLabel*> labels;
  for (auto* label : card.findChildren<QLabel*>()) labels[label->text().toStdString()] = label;
  for (const auto& figure : figures) ASSERT_TRUE(labels.contains(figure.label)) << figure.label;
  auto* cut = labels[longLabel];
  EXPECT_GE(cut->width(), cut->fontMetrics().horizontalAdvance(cut->text()));
  EXPECT_GE(cut->width(), 460 / 2 - 60);
  auto top = [&labels](const char* label) { return labels[label]->mapTo(labels[label]->window(), QPoint()).y(); };
  const int step = top("Cycle count") - top("Source");
  EXPECT_GT(step, 0);
  EXPECT_EQ(top("CPU temperature") - top(longLabel.c_str()), step);
  EXPECT_EQ(top("Fan") - top("CPU temperature"), step);
}

TEST(MetricPageLayoutTest, BreakPointsListHeightAndNotes) {
  struct Width {
    MetricTab tab;
    double gap, scale, breakPoint;
  };
  const Width widths[] = {{MetricTab::cpu, 12, 1, 642},      {MetricTab::battery, 12, 1, 754},
                          {MetricTab::network, 8, 1, 638},   {MetricTab::battery, 8, 1, 746},
                          {MetricTab::gpu, 12, 1.25, 724.5}, {MetricTab::battery, 8, 1.25, 853.5}};
  for (const auto& w : widths) {
    EXPECT_TRUE(MetricPageLayout::isWide(w.tab, w.breakPoint, w.gap, w.scale)) << w.breakPoint;
    EXPECT_FALSE(MetricPageLayout::isWide(w.tab, w.breakPoint - 0.5, w.gap, w.scale)) << w.breakPoint;
  }
  EXPECT_FALSE(MetricPageLayout::isWide(MetricTab::cpu, 0, 12, 1));
  EXPECT_EQ(MetricPageLayout::listHeight(900, 500, 12), 340);
  EXPECT_EQ(MetricPageLayout::listHeight(0, 0, 12), 240);
  // The energy list's figures are each app's Energy Impact, with or without a battery.
  EXPECT_EQ(MetricPageLayout::listColumnTitle(MetricTab::battery), "Energy Impact");
  EXPECT_EQ(MetricPageLayout::listColumnTitle(MetricTab::memory), "Memory");

  core::Snapshot snapshot;
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::gpu, nullptr));
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot),
            "Per-app GPU figures appear while this window is open.");
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::network, &snapshot),
            "Per-app network figures aren't available on this computer. Totals above are system-wide.");
  snapshot.apps.emplace_back().netInBPS = 0;
  snapshot.apps.back().gpuPercent = 1;
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::network, &snapshot),
            "Safari's and system services' traffic counts in the totals, not per app.");
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot));
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::cpu, &snapshot));
}

TEST(MetricPageLayoutTest, TheListPutsAppsWithoutANumberLast) {
  auto app = [](std::string id, std::optional<double> gpu) {
    core::AppAggregate aggregate;
    aggregate.app.id = std::move(id);
    aggregate.gpuPercent = gpu;
    return aggregate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<core::AppAggregate> apps{app("a", 5),   app("b", nan), app("c", 10), app("d", std::nullopt),
                                       app("e", nan), app("f", 1),   app("g", 7),  app("h", nan)};
  MetricPageLayout::sortByMetric(apps, core::Metric::gpu);
  std::vector<std::string> order;
  for (const auto& a : apps) order.push_back(a.id());
  EXPECT_EQ(order, (std::vector<std::string>{"c", "g", "a", "f", "b", "d", "e", "h"}));
}

TEST(MetricTabPageView, TheMainWindowGetsAPageForEachMetricItemAndDevices) {
  DemoHub demo(false);
  MainWindowState state;
  for (const auto item : {SidebarItem::cpu, SidebarItem::battery}) {
    std::unique_ptr<QWidget> page(makePage(item, *demo.hub, state));
    ASSERT_TRUE(dynamic_cast<MetricTabPage*>(page.get()));
    EXPECT_EQ(static_cast<MetricTabPage*>(page.get())->tab(), metricTab(item));
  }
  std::unique_ptr<QWidget> devices(makePage(SidebarItem::devices, *demo.hub, state));
  EXPECT_TRUE(dynamic_cast<DevicesPage*>(devices.get()));
  EXPECT_EQ(makePage(SidebarItem::overview, *demo.hub, state), nullptr);
}

// ---- Names chosen by a process ----------------------------------------------------------

const std::string markupName = "<img src=\"&#47;path&#47;fifo\">";

// A tooltip as a person reads it: Qt shows one that looks like markup as
// rich text, where an image stands as U+FFFC.
QString shownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

TEST(PlainToolTip, ShowsTheTextAsItIs) {
  for (const std::string& text : {markupName, std::string("Tom & Jerry"), std::string("&amp; &lt;b&gt;"),
                                  std::string("two  spaces"), std::string("Wired: 3 GB\nMemory the system keeps.")})
    EXPECT_EQ(shownToolTip(plainToolTip(text)).toStdString(), text);
  EXPECT_TRUE(plainToolTip(std::string()).isEmpty());
}

TEST(MetricTabPageView, AppNamesInTooltipsOfThePagesAndTheTrayStayText) {
  DemoHub demo(false);
  demo.hub->hotspot().update(true, false, core::ReferenceClock::now());
  for (int i = 0; i < 5; ++i) {
    auto snapshot = demo.snapshots->tick();
    for (auto& app : snapshot.apps) app.app.name = markupName;
    demo.hub->hotspot().observe(snapshot);
    demo.metrics->apply(std::make_shared<core::Snapshot>(std::move(snapshot)));
  }
  const auto name = QString::fromStdString(markupName);
  // Counts the tooltips that show the name; none may hide it behind markup.
  auto namedToolTips = [&name](const QWidget& view) {
    int named = 0;
    for (const auto* widget : view.findChildren<QWidget*>()) {
      const auto shown = shownToolTip(widget->toolTip());
      EXPECT_FALSE(shown.contains(QChar::ObjectReplacementCharacter)) << widget->toolTip().toStdString();
      named += shown.contains(name);
    }
    return named;
  };
  int onPages = 0, inTheTray = 0;
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.models(), demo.hub->pageServices());
    settleEvents();
    onPages += namedToolTips(page);
    CompactMetricView tray(tab, *demo.hub, demo.prefs, ColorScheme::light);
    settleEvents();
    inTheTray += namedToolTips(tray);
  }
  EXPECT_GT(onPages, 0);
  EXPECT_GT(inTheTray, 0);
}

}  // namespace metric_tab_page_tests
}  // namespace ombrelith::ui
