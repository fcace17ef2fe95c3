/*
 * Exercises the metric tab pages with what surrounds them: figures, battery accessories, history
 * strip, app list, menu commands, toolbar search and tooltips. Many tests build a DemoHub, feed it
 * snapshots by hand and compare the widgets with the models' own answers. The pages follow state
 * they share through the hub, such as the live metrics, the navigation and the alert settings, so
 * a test changes that state and not the page. Where a result needs the event loop, for layout or
 * late updates, settleEvents() has to run before the widgets are read. The layout's rules are also
 * tested by themselves, without a page.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <filesystem>
#include <limits>
#include <map>

#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Projects/CodeSignatures.h"
#include "Projects/OpenPorts.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Pages/Agents/AgentsView.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/Metrics/SignaturesCard.h"
#include "UI/Pages/Network/OpenPortsCard.h"
#include "UI/Shared/Apps/ProcessDetailsWindow.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainToolbar.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuBarTabsViews.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageFactoryMetrics.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace metric_tab_page_tests {

// A hub over the demonstration's deterministic snapshots, fed by hand, with
// blocking calls run at once on the calling thread.
struct DemoHub {
  // Members are built in this order and destroyed in reverse, so the order matters: the
  // preferences need the folder's path, the live metrics need the snapshot source, and the hub
  // goes away before the things it was built from.
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<simulated::SimulatedSnapshotSource> snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  // Reads from the same source that feed() ticks by hand.
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  // The demonstration's history, fed the same snapshots when there is one.
  std::shared_ptr<simulated::SimulatedHistoryStore> recorded;
  std::unique_ptr<AppServices> hub;
  MainWindowState window;

  // Without history the hub gets a null store and `recorded` stays null, so feed() skips
  // recording. With it, the thirty-day history wraps the very store that feed() writes to.
  explicit DemoHub(bool withHistory) {
    std::shared_ptr<core::HistoryStore> history;
    if (withHistory) {
      recorded = std::make_shared<simulated::SimulatedHistoryStore>();
      history = std::make_shared<simulated::SimulatedThirtyDayHistory>(recorded, core::ReferenceClock::now());
    }
    // The simulated servers fill two parameters, and the callback that receives alert settings
    // ignores them.
    hub = std::make_unique<AppServices>(
        metrics, std::move(history), std::make_shared<simulated::SimulatedAlertStateStore>(),
        core::AlertSettings::defaults(), devServers, devServers, [](const core::AlertSettings&) {}, prefs);
    hub->setRunner([](std::function<void()> work) { work(); });
    metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  }
  MetricPageServices services() { return metricPageServices(*hub, window); }
  void feed(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      auto snapshot = std::make_shared<core::Snapshot>(snapshots->tick());
      // Recording comes before apply(), so a view that reads the history in answer to the new
      // snapshot already finds this tick there. The result is dropped on purpose.
      if (recorded) (void)recorded->record(*snapshot);
      metrics->apply(snapshot);
    }
  }
};

// Handling one event can post others, as a resize leads to a layout request, so a single pass may
// stop halfway. Deferred deletions posted outside an event loop are not carried out here; a test
// that needs them has to send them itself.
void settleEvents() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(MetricTabPageView, EachTabShowsTheModelsFiguresAndADashBeforeTheFirstSnapshot) {
  DemoHub demo(false);
  for (const auto tab : allMetricTabs) {
    // Built before anything was fed, so it has to cope with a live model that holds no snapshot.
    MetricTabPage page(tab, demo.services());
    EXPECT_EQ(page.headline().content().figure, "\u2013") << static_cast<int>(tab);
    EXPECT_EQ(page.headline().content().caption, "Sampling…");
    EXPECT_TRUE(page.figures().grid().figures().empty());
    EXPECT_TRUE(page.noteText().isEmpty());
  }
  demo.feed(5);
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.services());
    const auto& snapshot = *demo.metrics->snapshot();
    const auto headline = MetricFigures::headline(tab, snapshot, demo.metrics->figureChoices());
    EXPECT_EQ(page.headline().content().figure, headline.text) << static_cast<int>(tab);
    EXPECT_EQ(page.headline().content().caption, MetricFigures::caption(tab, snapshot, demo.metrics->figureChoices()));
    EXPECT_EQ(page.headline().content().sparkline.size(), demo.metrics->sparkline(tab).size());
    // The lists match exactly because this hub has no history; with one, the disk tab appends
    // today's totals, as the next test shows.
    EXPECT_EQ(page.figures().grid().figures(), MetricFigures::figures(tab, snapshot));
    EXPECT_GT(page.appRows(), 0);
    // A new snapshot moves the page along.
    const auto points = demo.metrics->sparkline(tab).size();
    // After this, `snapshot` and `headline` belong to the previous tick, and the live model may
    // have let that snapshot go. The checks below therefore ask for the current one.
    demo.feed(1);
    // Holds while the series is still growing: five ticks were fed above, and each pass of the
    // loop adds one more.
    EXPECT_EQ(page.headline().content().sparkline.size(), points + 1);
    EXPECT_EQ(page.headline().content().figure,
              MetricFigures::headline(tab, *demo.metrics->snapshot(), demo.metrics->figureChoices()).text);
  }
}

TEST(MetricTabPageView, DiskAndNetworkTabsAddTodaysTotals) {
  DemoHub demo(true);
  demo.feed(2);
  MetricTabPage page(MetricTab::disk, demo.services());
  settleEvents();
  const auto& figures = page.figures().grid().figures();
  // Stops the test here if the totals are missing, as the two lines below would otherwise index
  // past the end.
  ASSERT_GE(figures.size(), 5u);
  EXPECT_EQ(figures[3].label, "Recorded reads today");
  EXPECT_EQ(figures[4].label, "Recorded writes today");
}

TEST(MetricTabPageView, SecondaryFiguresKeepTheirGridAfterTheColumnsChange) {
  // Built at three columns first (as before the first resize), then at two,
  // in a card taller than its figures: the long label gets half the card, not
  // a third beside an emptied column, and the last row ("Fan") sits at the
  // same step as the others, not pushed down by a row stretch of the old grid.
  const std::string longLabel = "Performance cores (10)";
  // At two columns these fill five rows, and the left column reads Source, Cycle count, the long
  // label, CPU temperature and Fan. The step checks at the end rely on that order.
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
  // The nine values share the text "12%" and fall onto one key, which does no harm as the test
  // looks up nothing but the figures' names.
  for (auto* label : card.findChildren<QLabel*>()) labels[label->text().toStdString()] = label;
  // Must come before the lookups below: operator[] would quietly add a null pointer for a name
  // that is missing.
  for (const auto& figure : figures) ASSERT_TRUE(labels.contains(figure.label)) << figure.label;
  auto* cut = labels[longLabel];
  // A label at least as wide as its text is not cut.
  EXPECT_GE(cut->width(), cut->fontMetrics().horizontalAdvance(cut->text()));
  // That is 170 pixels: half the card less some room for margins and the gap. A third of the card
  // would be at most 153, so a leftover three-column grid fails.
  EXPECT_GE(cut->width(), 460 / 2 - 60);
  // Positions are mapped to the window, so labels compare even if their parents differ.
  auto top = [&labels](const char* label) { return labels[label]->mapTo(labels[label]->window(), QPoint()).y(); };
  // The distance between the first two rows is the measure for the rest; the checks below compare
  // it with rows three to four and four to five.
  const int step = top("Cycle count") - top("Source");
  EXPECT_GT(step, 0);
  EXPECT_EQ(top("CPU temperature") - top(longLabel.c_str()), step);
  EXPECT_EQ(top("Fan") - top("CPU temperature"), step);
}

// The accessory batteries stand beside the battery tab's figures while the
// width allows, narrower and without bars on medium widths, and under them
// on narrow ones.
TEST(MetricTabPageView, TheBatteryTabPlacesTheAccessoriesBesideTheFiguresWhereTheirLabelsFit) {
  DemoHub demo(false);
  demo.feed(2);
  const auto& sensors = demo.metrics->snapshot()->system.sensors;
  // The accessory card needs at least one peripheral in the snapshot, so the test would be void
  // without one. The reference stays good because nothing is fed after this point.
  ASSERT_TRUE(sensors && !sensors->peripherals.empty());
  // Has the same snapshot and so the same peripherals, which shows that the tab decides and not
  // the data.
  LiveSecondaryFiguresView other(MetricTab::cpu, *demo.metrics, nullptr, [](std::function<void()> work) { work(); });
  EXPECT_FALSE(other.accessories());

  LiveSecondaryFiguresView view(MetricTab::battery, *demo.metrics, nullptr, [](std::function<void()> work) { work(); });
  view.show();
  using L = FigureCards::AccessoriesLayout;
  // The detail pane's usual width and wider: three columns beside the card.
  // Narrower ones: whatever the measured labels allow, never a cut label.
  for (int width : {1100, 900, 820, 792, 700, 640, 560, 480, 420}) {
    // One view goes through all the widths from wide to narrow, so leftovers of the previous
    // layout would show up too.
    view.resize(width, 600);
    settleEvents();
    const auto* card = view.accessories();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible()) << width;
    const auto& figures = view.grid().figures();
    // The expected layout is computed from label widths measured here, because they depend on the
    // fonts of the computer running the test. What follows then checks that the view really took
    // that layout.
    const auto layout =
        FigureCards::accessoriesLayout(width, Tokens::Spacing::cardGap(), Tokens::customization().scale(),
                                       std::max(500.0, SecondaryFiguresCardView::neededWidth(figures, 3)),
                                       SecondaryFiguresCardView::neededWidth(figures, 2));
    // A fixed expectation, so the test doesn't rest entirely on the function it calls: at 900 and
    // above the wide layout must come out.
    if (width >= 900) {
      EXPECT_EQ(layout, L::wideBeside) << width;
    }
    const auto grid = view.grid().geometry();
    // Under the figures the card starts at their left edge and has room for its bars. The checks
    // further down are for the layouts side by side, so this width ends here.
    if (layout == L::stacked) {
      EXPECT_GE(card->y(), grid.bottom()) << width;
      EXPECT_EQ(card->x(), grid.x()) << width;
      EXPECT_TRUE(card->showsBars()) << width;
      continue;
    }
    // Of the layouts beside the figures, the wide one alone keeps three columns; the narrow card
    // is the one that gives up its bars.
    EXPECT_EQ(view.grid().columns(), layout == L::wideBeside ? 3 : 2) << width;
    EXPECT_EQ(card->width(), layout == L::narrowBeside ? static_cast<int>(Tokens::Layout::narrowCardWidth()) : 280)
        << width;
    EXPECT_EQ(card->showsBars(), layout != L::narrowBeside) << width;
    // QRect::right() is the last column inside the rectangle, one less than x plus width, so cards
    // that touch without a gap would pass as well.
    EXPECT_GE(card->x(), grid.right()) << width;
    EXPECT_EQ(card->y(), grid.y()) << width;
    for (const auto* label : view.grid().findChildren<QLabel*>()) {
      // Labels that are hidden or empty have no text to cut and are passed over.
      if (label->isVisibleTo(&view) && !label->text().isEmpty()) {
        // One pixel of slack is allowed for rounding.
        EXPECT_GE(label->width(), std::ceil(label->fontMetrics().horizontalAdvance(label->text())) - 1)
            << width << " " << label->text().toStdString();
      }
    }
  }
}

TEST(MetricPageLayoutTest, BreakPointsListHeightAndNotes) {
  struct Width {
    MetricTab tab;
    double gap, scale, breakPoint;
  };
  // The widths fit 300 + 330 × scale + gap for the CPU, network and GPU tabs and 300 + 430 × scale
  // + 2 × gap for the battery tab. With a gap of 8 and a scale of 1.25 the battery tab gives 300 +
  // 537.5 + 16 = 853.5. A change to the layout's widths has to be carried over into this table.
  const Width widths[] = {{MetricTab::cpu, 12, 1, 642},      {MetricTab::battery, 12, 1, 754},
                          {MetricTab::network, 8, 1, 638},   {MetricTab::battery, 8, 1, 746},
                          {MetricTab::gpu, 12, 1.25, 724.5}, {MetricTab::battery, 8, 1.25, 853.5}};
  for (const auto& w : widths) {
    // The break point itself already counts as wide; half a pixel less does not.
    EXPECT_TRUE(MetricPageLayout::isWide(w.tab, w.breakPoint, w.gap, w.scale)) << w.breakPoint;
    EXPECT_FALSE(MetricPageLayout::isWide(w.tab, w.breakPoint - 0.5, w.gap, w.scale)) << w.breakPoint;
  }
  // A page that has no width yet counts as narrow.
  EXPECT_FALSE(MetricPageLayout::isWide(MetricTab::cpu, 0, 12, 1));
  EXPECT_EQ(MetricPageLayout::listHeight(900, 500, 12), 340);
  // With no height to share out, the list still gets 240.
  EXPECT_EQ(MetricPageLayout::listHeight(0, 0, 12), 240);
  // The energy list's figures are each app's Energy score, with or without a battery.
  EXPECT_EQ(MetricPageLayout::listColumnTitle(MetricTab::battery), "Energy score");
  EXPECT_EQ(MetricPageLayout::listColumnTitle(MetricTab::memory), "Memory");

  core::Snapshot snapshot;
  // Before the first snapshot nothing is known about the apps, so there is no note.
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::gpu, nullptr));
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot),
            "Per-app GPU figures appear while this window is open.");
  // A computer without a GPU, or whose driver reports none, says so.
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot, MetricFigures::GPUAbsence::noCard),
            "This computer has no GPU.");
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot, MetricFigures::GPUAbsence::nvidiaLibraryMissing),
            "NVIDIA's driver gives GPU figures only through its management library (libnvidia-ml.so.1), which "
            "isn't installed.");
  // The snapshot now has a GPU but still no app with a figure, so the note about waiting applies
  // even though the call passes an absence.
  snapshot.system.gpu = core::GPUStats{"GPU", 0, std::nullopt};
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot, MetricFigures::GPUAbsence::driverReportsNone),
            "Per-app GPU figures appear while this window is open.")
      << "a snapshot with a GPU reading says nothing of an absence";
  snapshot.system.gpu.reset();
  // The snapshot has no apps at all at this point, so no app has a network figure.
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::network, &snapshot),
            "Per-app network figures aren't available on this computer. Totals above are system-wide.");
  // One app with a network figure is enough to change the note, and 0 counts as a figure.
  snapshot.apps.emplace_back().netInBPS = 0;
  snapshot.apps.back().gpuPercent = 1;
  EXPECT_EQ(MetricPageLayout::appListNote(MetricTab::network, &snapshot),
            "System services' traffic counts in the totals, not per app.");
  // An app with a GPU figure ends the need for a note; the CPU list has none.
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::gpu, &snapshot));
  EXPECT_FALSE(MetricPageLayout::appListNote(MetricTab::cpu, &snapshot));
}

// The network's machine figure counts the network hardware only, so an app
// moving data to a container reads more than the computer: the figure says so.
TEST(MetricTabPageView, TheNetworkFigureSaysWhatItCounts) {
  DemoHub demo(true);
  demo.feed(2);
  MetricTabPage network(MetricTab::network, demo.services());
  const auto note = MetricPageLayout::headlineNote(MetricTab::network);
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("network hardware"), std::string::npos);
  // The note must reach both the tooltip and the accessible description, since a screen reader may
  // not come across a tooltip.
  EXPECT_EQ(network.headline().toolTip().toStdString(), *note);
  EXPECT_EQ(network.headline().accessibleDescription().toStdString(), *note);
  MetricTabPage cpu(MetricTab::cpu, demo.services());
  EXPECT_TRUE(cpu.headline().toolTip().isEmpty());
}

TEST(MetricPageLayoutTest, TheListPutsAppsWithoutANumberLast) {
  // Builds an app with just an id and an optional GPU figure, the two things this test looks at.
  auto app = [](std::string id, std::optional<double> gpu) {
    core::AppAggregate aggregate;
    aggregate.app.id = std::move(id);
    aggregate.gpuPercent = gpu;
    return aggregate;
  };
  // NaN compares false with every number, so a plain comparison would break the ordering that
  // std::sort requires. Such apps have to be handled like those without a value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<core::AppAggregate> apps{app("a", 5),   app("b", nan), app("c", 10), app("d", std::nullopt),
                                       app("e", nan), app("f", 1),   app("g", 7),  app("h", nan)};
  MetricPageLayout::sortByMetric(apps, core::Metric::gpu);
  std::vector<std::string> order;
  for (const auto& a : apps) order.push_back(a.id());
  // The numbers run down from 10 to 1. The four without one, three NaN and one empty, follow as b,
  // d, e, h, the order in which they went in.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "g", "a", "f", "b", "d", "e", "h"}));
}

TEST(MetricTabPageView, TheMainWindowGetsAPageForEachMetricItemAndDevices) {
  DemoHub demo(false);
  // Declared before the pages made from it, so it outlives them.
  MainWindowState state;
  for (const auto item : {SidebarItem::cpu, SidebarItem::battery}) {
    // The page comes back as a plain pointer without a parent, so the test takes ownership.
    std::unique_ptr<QWidget> page(makePage(item, *demo.hub, state));
    ASSERT_TRUE(dynamic_cast<MetricTabPage*>(page.get()));
    EXPECT_EQ(static_cast<MetricTabPage*>(page.get())->tab(), metricTab(item));
  }
  std::unique_ptr<QWidget> devices(makePage(SidebarItem::devices, *demo.hub, state));
  EXPECT_TRUE(dynamic_cast<DevicesPage*>(devices.get()));
  std::unique_ptr<QWidget> agents(makePage(SidebarItem::agents, *demo.hub, state));
  EXPECT_TRUE(dynamic_cast<AgentsView*>(agents.get()));
}

TEST(MetricTabPageView, TheTabsCardsFollowTheModelsTheHubRebuildsOverNewSources) {
  // A new open-port or signature source gets a new model from the hub: the
  // pages the main window built put a card over it in place of the old one.
  DemoHub demo(false);
  demo.feed(2);
  MainWindowState state;
  std::unique_ptr<QWidget> network(makePage(SidebarItem::network, *demo.hub, state));
  std::unique_ptr<QWidget> cpu(makePage(SidebarItem::cpu, *demo.hub, state));
  settleEvents();
  // A QPointer turns null when its object is destroyed, which is how the test can tell that the
  // old cards are really gone and not merely hidden.
  QPointer<OpenPortsCard> ports = network->findChild<OpenPortsCard*>();
  QPointer<SignaturesCard> signatures = cpu->findChild<SignaturesCard*>();
  ASSERT_TRUE(ports);
  ASSERT_TRUE(signatures);
  demo.hub->setOpenPortSource(std::make_shared<projects::SimulatedOpenPorts>());
  demo.hub->setSignatureSource(std::make_shared<projects::SimulatedCodeSignatures>());
  settleEvents();
  // The replaced cards may be waiting for deletion, which processing events outside an event loop
  // does not carry out, so the pending deletions are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ports);
  EXPECT_FALSE(signatures);
  // Exactly one card: the new one was added and the old one did not stay beside it.
  EXPECT_EQ(network->findChildren<OpenPortsCard*>().size(), 1);
  EXPECT_EQ(cpu->findChildren<SignaturesCard*>().size(), 1);
}

// ---- The history strip ------------------------------------------------------------------

HistoryStrip* shownStrip(MetricTabPage& page) {
  // The page needs a size and has to be shown before the strip gets its geometry. The strip
  // belongs to the page, so the pointer is good for the page's lifetime, and it is null if the
  // page has none; callers check that first.
  page.resize(1000, 1100);
  page.show();
  settleEvents();
  return page.findChild<HistoryStrip*>();
}

TEST(MetricTabPageStrip, EachTabChartsItsPlanOverTheWindowsRangeAndTheRangeButtonsMoveIt) {
  DemoHub demo(true);
  demo.feed(3);
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.services());
    auto* strip = shownStrip(page);
    ASSERT_NE(strip, nullptr) << MetricTabs::name(tab);
    // The plan takes the battery into account, so the expected one is built from the same hardware
    // facts as the page's.
    EXPECT_EQ(strip->model().plan(), HistoryStripModel::Plan::forTab(tab, demo.metrics->hardware().hasBattery));
    EXPECT_EQ(strip->model().range(), demo.window.range());
    EXPECT_EQ(strip->height(), 210);
  }

  // The toolbar and the page share demo.window. The button changes the range there, and the page
  // picks it up without knowing the toolbar.
  MainToolbar toolbar(*demo.hub, demo.window, {});
  MetricTabPage page(MetricTab::cpu, demo.services());
  auto* strip = shownStrip(page);
  ASSERT_NE(strip, nullptr);
  // Without bars, the interval and the start of the domain read below would mean nothing.
  ASSERT_FALSE(strip->showsEmptyState());
  // Both values are copied now, because the change of range replaces them.
  const auto interval = strip->model().bars().interval;
  const auto start = strip->chart()->domainStart();
  toolbar.rangeSegment(core::HistoryRange::d7)->trigger();
  settleEvents();
  EXPECT_EQ(strip->model().range(), core::HistoryRange::d7);
  // A week is drawn with longer bars than the range before it.
  EXPECT_GT(strip->model().bars().interval, interval);
  EXPECT_LT(strip->chart()->domainStart(), start - std::chrono::hours(24 * 5));  // a week back, not a day
}

TEST(MetricTabPageStrip, TheThresholdIsTheTabsAlertRuleWhileItIsOn) {
  DemoHub demo(true);
  demo.feed(3);
  const auto& defaults = core::AlertSettings::defaults();
  // The CPU, disk and network tabs take their lines from an alert rule, while the other three must
  // report no threshold. The numbers come from the defaults, so new defaults need no change here.
  const std::map<MetricTab, std::optional<double>> expected{
      {MetricTab::cpu, defaults.settings(core::AlertRule::highCPU).threshold},
      {MetricTab::gpu, std::nullopt},
      {MetricTab::memory, std::nullopt},
      {MetricTab::disk, defaults.settings(core::AlertRule::heavyDisk).threshold},
      {MetricTab::network, defaults.settings(core::AlertRule::heavyNetwork).threshold},
      {MetricTab::battery, std::nullopt},
  };
  for (const auto& [tab, threshold] : expected) {
    MetricTabPage page(tab, demo.services());
    auto* strip = shownStrip(page);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->threshold(), threshold) << MetricTabs::name(tab);
  }

  // On the CPU tab: a threshold the bars reach draws the line; moving it
  // moves the line, and turning the rule off takes it away.
  MetricTabPage page(MetricTab::cpu, demo.services());
  auto* strip = shownStrip(page);
  ASSERT_NE(strip, nullptr);
  // Using the highest plotted value as the threshold makes sure the line falls within the bars,
  // whatever the demonstration's data look like.
  const double low = strip->highestPlotted();
  ASSERT_GT(low, 0);
  auto settings = defaults;
  // Replaces the whole rule: switched on, with the threshold just measured and a duration of 600
  // seconds.
  settings.rules[core::AlertRule::highCPU] = {true, low, std::chrono::seconds(600)};
  demo.hub->setAlertSettings(settings);
  settleEvents();
  EXPECT_EQ(strip->threshold(), low);
  // Checked apart from the value above, since a strip can have a threshold and still not draw it.
  EXPECT_TRUE(strip->showsThreshold());
  // The rule keeps its number and is merely switched off, so the strip has to look at the switch
  // and not just at the threshold.
  settings.rules[core::AlertRule::highCPU].isEnabled = false;
  demo.hub->setAlertSettings(settings);
  settleEvents();
  EXPECT_FALSE(strip->threshold().has_value());
  EXPECT_FALSE(strip->showsThreshold());
}

// ---- The app list's selection and search ------------------------------------------------

// A tick of three apps with the given CPU figures, each with two processes
// (pids 10×n and 10×n + 1), five seconds after the previous one so the live
// model rebuilds its app list.
std::shared_ptr<core::Snapshot> threeApps(int tick, double a, double b, double c) {
  auto snapshot = std::make_shared<core::Snapshot>();
  snapshot->at = core::ReferenceClock::now() + std::chrono::seconds(5 * tick);
  // The third app's process is named differently from the app, so a search for "electron" can
  // succeed through the process alone.
  const std::tuple<const char*, const char*, const char*, double> apps[] = {
      {"org.mozilla.firefox", "Firefox", "firefox", a},
      {"org.gnome.Nautilus", "Files", "nautilus", b},
      {"code", "Visual Studio Code", "electron", c}};
  // Firefox gets pids 10 and 11, Files 20 and 21, and Visual Studio Code 30 and 31. The tests
  // below use these numbers directly.
  std::int32_t pid = 10;
  for (const auto& [id, name, process, cpu] : apps) {
    core::AppAggregate app;
    app.app = {id, name, id, "", core::AppIdentity::Kind::app};
    app.processCount = 2;
    app.cpuPercent = cpu;
    snapshot->apps.push_back(app);
    for (int i = 0; i < 2; ++i) {
      core::ProcessSample sample;
      sample.pid = pid + i;
      sample.app = id;
      sample.name = process;
      snapshot->processes.push_back(sample);
    }
    pid += 10;
  }
  return snapshot;
}

using Selection = std::optional<AppListSelection>;
Selection selectedApp(std::string id) { return AppListSelection{AppListSelection::App{std::move(id)}}; }

TEST(MetricTabPageList, TheSelectionFollowsItsAppThroughResortsAndRefreshesAndTheCommandsActOnIt) {
  DemoHub demo(false);
  auto& navigation = demo.hub->navigation();
  // The commands act on the page the navigation shows, so it is set to the CPU tab before the page
  // is built.
  navigation.setSelection(SidebarItem::cpu);
  QMenuBar bar;
  MenuCommands menus(*demo.hub, {});
  menus.install(bar);
  demo.metrics->apply(threeApps(0, 30, 20, 10));
  MetricTabPage page(MetricTab::cpu, demo.services());
  ASSERT_EQ(page.rowAppIDs(), (std::vector<std::string>{"org.mozilla.firefox", "org.gnome.Nautilus", "code"}));
  // Nothing is selected yet, so the command has no target.
  EXPECT_FALSE(menus.action("Get Info")->isEnabled());

  page.selectRow(1);  // Files
  EXPECT_EQ(navigation.appListSelection(), selectedApp("org.gnome.Nautilus"));
  for (const auto* title : {"Get Info", "Quit\u2026", "Force Quit\u2026"})
    EXPECT_TRUE(menus.action(title)->isEnabled()) << title;

  // Files climbs to the top: its row is still the one selected.
  demo.metrics->apply(threeApps(1, 30, 50, 10));
  // The order is now Files 50, Firefox 30, Code 10.
  ASSERT_EQ(page.rowAppIDs().front(), "org.gnome.Nautilus");
  EXPECT_EQ(page.selectedRow(), 0);
  // A refresh that moves another app past it.
  demo.metrics->apply(threeApps(2, 30, 50, 90));
  EXPECT_EQ(page.rowAppIDs()[1], "org.gnome.Nautilus");
  // Code at 90 takes the top row and pushes Files to the second; the selection is tied to the
  // app's id and not to the row number.
  EXPECT_EQ(page.selectedRow(), 1);
  EXPECT_EQ(navigation.appListSelection(), selectedApp("org.gnome.Nautilus"));

  // The commands act on Files, wherever its row went.
  menus.action("Get Info")->trigger();
  // Get Info on an app opens one of its processes, here the first of 20 and 21.
  EXPECT_EQ(navigation.inspectedPID(), 20);
  ASSERT_TRUE(page.detailsWindow());
  EXPECT_TRUE(page.detailsWindow()->isVisible());
  EXPECT_EQ(page.detailsWindow()->openedPID(), 20);
  // Closing the window must also clear the inspected pid; otherwise the state would still claim an
  // open window.
  page.detailsWindow()->reject();
  EXPECT_FALSE(navigation.inspectedPID());
  EXPECT_FALSE(page.detailsWindow());
  menus.action("Quit\u2026")->trigger();
  // The command merely asks for confirmation. The request is cancelled below, so nothing is quit
  // and none stays pending for the later steps.
  ASSERT_TRUE(demo.hub->confirmedAction().pending());
  EXPECT_EQ(demo.hub->confirmedAction().pending()->title, "Quit Files?");
  demo.hub->confirmedAction().cancel();

  // A process selected elsewhere shows as its app's row; the commands act on
  // the process.
  navigation.setAppListSelection(AppListSelection{AppListSelection::Process{31, "code"}});
  // Pid 31 belongs to Code, which is in the top row since the last tick.
  EXPECT_EQ(page.selectedRow(), 0);
  menus.action("Get Info")->trigger();
  // The selected process itself is inspected; going by the app would have given 30.
  EXPECT_EQ(navigation.inspectedPID(), 31);

  // An app that leaves the list is no longer selected, and the commands
  // have nothing to act on.
  page.selectRow(2);
  // Rows are now Code 90, Files 50, Firefox 30, so row 2 is Firefox.
  EXPECT_EQ(navigation.appListSelection(), selectedApp("org.mozilla.firefox"));
  auto gone = threeApps(3, 30, 50, 90);
  // The snapshot lists its apps in the order they were built, so the first entry is Firefox,
  // whatever the page's sorting. Its processes 10 and 11 stay in the snapshot, which shows that
  // the app list alone decides.
  gone->apps.erase(gone->apps.begin());
  demo.metrics->apply(gone);
  EXPECT_FALSE(navigation.appListSelection());
  EXPECT_FALSE(page.selectedRow());
  EXPECT_FALSE(menus.action("Get Info")->isEnabled());
  EXPECT_FALSE(menus.action("Force Quit\u2026")->isEnabled());
}

TEST(MetricTabPageList, AHighlightedAppIsSelectedAndThenPutAway) {
  DemoHub demo(false);
  auto& navigation = demo.hub->navigation();
  demo.metrics->apply(threeApps(0, 30, 20, 10));
  MetricTabPage page(MetricTab::cpu, demo.services());
  // Another app is selected first, so the check below can't pass on a selection that never moved.
  page.selectRow(0);
  navigation.open(SidebarItem::cpu, "code");  // quick search's Return on an app
  EXPECT_EQ(page.selectedRow(), 2);
  EXPECT_EQ(navigation.appListSelection(), selectedApp("code"));
  // The highlight goes away by itself after a while, so the test waits for up to five seconds. The
  // selection has to outlast it.
  EXPECT_TRUE(QTest::qWaitFor([&navigation] { return !navigation.highlightedAppID(); }, 5000));
  EXPECT_EQ(navigation.appListSelection(), selectedApp("code"));
}

TEST(MetricTabPageList, TheSearchFiltersByNameLetterCaseAndAccentsAsideAndByProcess) {
  const auto snapshot = threeApps(0, 30, 20, 10);
  std::vector<core::AppAggregate> apps = snapshot->apps;
  // Gives the second app a name with an accent and the same first letters as Firefox, for the
  // searches "editeur" and "fi".
  apps[1].app.name = "Fichiers Éditeur";
  std::map<std::string, std::vector<core::ProcessSample>> processes;
  // The search takes the processes grouped by their app's id.
  for (const auto& process : snapshot->processes) processes[process.app].push_back(process);
  auto found = [&](const std::string& search) {
    std::vector<std::string> ids;
    for (const auto& app : MetricPageLayout::searched(apps, processes, search)) ids.push_back(app.id());
    return ids;
  };
  const std::vector<std::string> all{"org.mozilla.firefox", "org.gnome.Nautilus", "code"};
  // Blank searches keep the whole list, and spaces around a search are ignored. A search that
  // reads as a number also matches process ids: "+031" is 31, one of Code's, while "2 1" is
  // neither a number nor part of a name.
  const struct {
    std::string search;
    std::vector<std::string> ids;
  } cases[] = {
      {"", all},
      {" \n\t ", all},
      {"fire", {"org.mozilla.firefox"}},
      {"  FIREFOX ", {"org.mozilla.firefox"}},
      {"editeur", {"org.gnome.Nautilus"}},
      {"fi", {"org.mozilla.firefox", "org.gnome.Nautilus"}},
      {"electron", {"code"}},          // through its processes' name
      {"21", {"org.gnome.Nautilus"}},  // a process id
      {"+031", {"code"}},
      {"2 1", {}},
      {"mozilla", {}},  // app ids take no part
      {"zzz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.search), c.ids) << '"' << c.search << '"';
}

TEST(MetricTabPageList, TheToolbarSearchFiltersTheListAndDropsASelectionItHides) {
  DemoHub demo(false);
  auto& navigation = demo.hub->navigation();
  demo.metrics->apply(threeApps(0, 30, 20, 10));
  MainWindow::Options options;
  // The window gets its pages from the real factory, so the search passes through the same path as
  // in the application.
  options.pages = makePage;
  MainWindow window(*demo.hub, demo.prefs, options);
  navigation.setSelection(SidebarItem::cpu);
  auto* page = qobject_cast<MetricTabPage*>(window.page());
  ASSERT_TRUE(page);
  page->selectRow(1);
  auto* search = window.toolbar().searchField();
  search->setText("FILES");
  EXPECT_EQ(page->rowAppIDs(), std::vector<std::string>{"org.gnome.Nautilus"});
  // Files was in row 1 and is now the one row left; it stays selected at its new place.
  EXPECT_EQ(page->selectedRow(), 0);
  search->setText("code");
  EXPECT_EQ(page->rowAppIDs(), std::vector<std::string>{"code"});
  // Files no longer matches, so its selection is dropped. Otherwise the menu commands would act on
  // an app nobody can see.
  EXPECT_FALSE(navigation.appListSelection());
  // The next metric page finds with the same search.
  navigation.setSelection(SidebarItem::memory);
  // The window shows another page now, so the earlier pointer must not be used any further.
  page = qobject_cast<MetricTabPage*>(window.page());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->rowAppIDs(), std::vector<std::string>{"code"});
  search->clear();
  // Clearing the field on this page brings back all three apps, so the filter never changed the
  // data itself.
  EXPECT_EQ(page->appRows(), 3);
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
  // The samples hold what a rich text tooltip could alter: tags, a bare ampersand, entities that
  // are meant literally, two spaces in a row, which HTML folds into one, and a line break.
  for (const std::string& text : {markupName, std::string("Tom & Jerry"), std::string("&amp; &lt;b&gt;"),
                                  std::string("two  spaces"), std::string("Wired: 3 GB\nMemory the system keeps.")})
    EXPECT_EQ(shownToolTip(plainToolTip(text)).toStdString(), text);
  // An empty text must stay empty, as that is how Qt knows to show no tooltip; wrapping it in
  // markup would lose that.
  EXPECT_TRUE(plainToolTip(std::string()).isEmpty());
}

TEST(MetricTabPageView, AppNamesInTooltipsOfThePagesAndTheTrayStayText) {
  DemoHub demo(false);
  // Puts the model on a hotspot before the snapshots arrive, because it counts nothing while away;
  // otherwise its per-app use would be missing from the pages.
  demo.hub->models().hotspot().update(true, false, core::ReferenceClock::now());
  for (int i = 0; i < 5; ++i) {
    auto snapshot = demo.snapshots->tick();
    // The names are replaced before the hotspot model or the live metrics see the snapshot, so the
    // markup reaches both.
    for (auto& app : snapshot.apps) app.app.name = markupName;
    // Has to come before the next statement, which moves the snapshot away.
    demo.hub->models().hotspot().observe(snapshot);
    demo.metrics->apply(std::make_shared<core::Snapshot>(std::move(snapshot)));
  }
  const auto name = QString::fromStdString(markupName);
  // Counts the tooltips that show the name; none may hide it behind markup.
  auto namedToolTips = [&name](const QWidget& view) {
    int named = 0;
    for (const auto* widget : view.findChildren<QWidget*>()) {
      const auto shown = shownToolTip(widget->toolTip());
      // The replacement character stands for an image, so finding it means the name was read as
      // markup.
      EXPECT_FALSE(shown.contains(QChar::ObjectReplacementCharacter)) << widget->toolTip().toStdString();
      named += shown.contains(name);
    }
    return named;
  };
  int onPages = 0, inTheTray = 0;
  for (const auto tab : allMetricTabs) {
    MetricTabPage page(tab, demo.services());
    settleEvents();
    onPages += namedToolTips(page);
    // The tray's view is built over the same hub, so it shows the same names through widgets of
    // its own.
    CompactMetricView tray(tab, *demo.hub, demo.prefs, ColorScheme::light);
    settleEvents();
    inTheTray += namedToolTips(tray);
  }
  // The helper finds no fault in a view without tooltips, so these two checks make sure that the
  // name was shown at all, on the pages and in the tray.
  EXPECT_GT(onPages, 0);
  EXPECT_GT(inTheTray, 0);
}

}  // namespace metric_tab_page_tests
}  // namespace ombrelith::ui
