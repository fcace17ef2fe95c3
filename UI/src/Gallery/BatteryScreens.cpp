// The gallery's screens of the battery cards and their kin, from the
// demonstration data: the Battery tab with its list over the range and
// since unplugged, the battery use list, the sleep blockers banner and the
// accessories card alone and beside the figures, the History page's sleep and test runs cards and the
// Security page's unlocks card (standalone until its page shows it).

#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Developer/BuildStats.h"
#include "Core/Devices/ChargerUse.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"
#include "Simulated/SimulatedActivity.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Metrics/BatteryHistoryCards.h"
#include "UI/Pages/Metrics/BatteryUseCard.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/DeviceBatteryCard.h"
#include "UI/Shared/History/SleepCard.h"
#include "UI/Shared/History/TestTimesCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/UnlocksCard.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// The demonstration snapshot on battery power, so Since unplugged is offered.
std::shared_ptr<LiveMetrics> demoOnBattery(ScreenStage& stage) {
  // The services must already hold a snapshot when this runs, because it is dereferenced below to
  // make the copy.
  auto& services = stage.services();
  auto metrics = std::make_shared<LiveMetrics>(services.metrics().source(), true);
  // Work handed to this runner runs inside the call that hands it over, so nothing is left on
  // another thread when the image is taken.
  metrics->setRunner([](std::function<void()> work) { work(); });
  metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  // The change is made on a copy because the original snapshot belongs to the services' own
  // metrics, which other screens read too. The new LiveMetrics object receives the altered copy
  // instead.
  auto snapshot = std::make_shared<core::Snapshot>(*services.metrics().snapshot());
  // A snapshot without battery figures passes through as it is, since there is no power source to
  // change.
  if (snapshot->system.battery) snapshot->system.battery->source = core::BatteryStats::PowerSource::battery;
  metrics->apply(snapshot);
  return metrics;
}

// Draws the whole Battery tab with the list set to the given span. The metrics and the window
// state are locals declared before the page, so they are destroyed after it and the references it
// was given stay good while it lives.
QImage batteryTabImage(ScreenStage& stage, std::optional<BatteryUseSpan> span) {
  auto& services = stage.services();
  auto metrics = demoOnBattery(stage);
  MainWindowState window;
  // The range is set before the page is built, so the page finds seven days from the start instead
  // of having to switch to them.
  window.setRange(core::HistoryRange::d7);
  MetricTabPage page(MetricTab::battery, metricPageServices(services, window, *metrics));
  page.resize(1000, 1300);
  // The span is chosen before the events are settled, so whatever the change queues is handled
  // before the grab.
  page.batteryPicker()->setSpan(span);
  settleScreenEvents();
  return stage.grab(page);
}

// Makes test runs for three tools, placed backwards from the given time. They are grouped by
// project and not sorted by time: the two-hour-old failure, for instance, follows runs up to 25
// days old. A reader of this list must not take its order for their age.
std::vector<core::BuildRun> demonstrationTests(core::Date now) {
  using std::chrono::hours;
  using std::chrono::seconds;
  std::vector<core::BuildRun> runs;
  // The age is in hours and counts back from now to the end of the run; the length is in seconds.
  // The project and the tool are separate, so a run may have a tool and an empty project.
  const auto add = [&](const std::string& project, const std::string& tool, int ago, int length,
                       std::optional<core::TestOutcome> outcome, bool partial = false) {
    core::BuildRun run;
    run.kind = core::BuildRun::Kind::test;
    // The start lies the run's length before its end. An age of 2 and a length of 101 give a run
    // that ended two hours ago and began 101 seconds before that.
    run.start = now - hours(ago) - seconds(length);
    run.end = now - hours(ago);
    run.project = project;
    run.tool = tool;
    run.outcome = outcome;
    run.isPartial = partial;
    runs.push_back(run);
  };
  // Days 1, 3, 5 and so on to 25 give 13 runs. Those of days 1, 3 and 5 take 95 seconds and the
  // ten older ones 60, so this project has become slower in the last week.
  for (int day = 1; day < 27; day += 2) add("ombrelith", "cargo test", day * 24, day < 7 ? 95 : 60, core::TestOutcome::passed);
  // At two hours old, this failure is newer than the passes above, the latest of which ended 24
  // hours ago, so the project's last run is a failed one.
  add("ombrelith", "cargo test", 2, 101, core::TestOutcome::failed);
  // Days 1, 4, 7 and so on to 25 give nine runs. Days 1 and 4 take 20 seconds and the rest 42, so
  // this project has become faster, the opposite of the one above.
  for (int day = 1; day < 27; day += 3) add("web-shop", "npm test", day * 24, day < 7 ? 20 : 42, core::TestOutcome::passed);
  // The newest run here is marked partial. Its 18 seconds are close to the recent full runs of 20,
  // so the length alone would not tell it apart.
  add("web-shop", "npm test", 5, 18, core::TestOutcome::passed, true);
  // These five runs, on days 2, 6, 10, 14 and 18, have no project name, which gives the card a
  // group it can't label by project.
  for (int day = 2; day < 20; day += 4) add("", "pytest", day * 24, 12, core::TestOutcome::passed);
  // Thirty hours is more recent than the 48 of the latest pass above, so the last run of this
  // group is a cancelled one.
  add("", "pytest", 30, 14, core::TestOutcome::cancelled);
  return runs;
}

}  // namespace

// Adds the battery, history and security screens to the list. Nothing is drawn here: an entry
// holds a function that builds its widgets when it is called with a stage, so the demonstration
// data is read at that moment and not at registration.
void addBatteryCardScreens(ScreenList& list) {
  list.push_back({"metrics", "battery-range", {1}, [](ScreenStage& stage) {
                    return batteryTabImage(stage, BatteryUseSpan::range);
                  }});
  list.push_back({"metrics", "battery-since-unplugged", {1}, [](ScreenStage& stage) {
                    return batteryTabImage(stage, BatteryUseSpan::sinceUnplugged);
                  }});
  // The tab's figures with the accessories card, at widths on either side of
  // the steps where the card moves beside them.
  for (int width : {640, 820, 1100})
    list.push_back({"battery", "figures-accessories-" + std::to_string(width), {1}, [width](ScreenStage& stage) {
                      auto metrics = demoOnBattery(stage);
                      LiveSecondaryFiguresView view(MetricTab::battery, *metrics, nullptr,
                                                    [](std::function<void()> work) { work(); });
                      // The height of 400 is provisional. The view first gets its real width and
                      // settles, and then the size hint for that layout gives the final height.
                      // Reading the hint earlier could give the height of another arrangement.
                      view.resize(width, 400);
                      settleScreenEvents();
                      view.resize(width, view.sizeHint().height());
                      settleScreenEvents();
                      return stage.grab(view);
                    }});
  list.push_back({"battery", "accessories", {1, 2}, [](ScreenStage& stage) {
                    // The charges run from 1 to 92 percent and one name is much longer than the
                    // others, so the extremes of both the level and the text appear in one image.
                    std::vector<core::PeripheralBattery> accessories{
                        {"1", "Keyboard K380", core::PeripheralBattery::Kind::keyboard, 64},
                        {"2", "MX Master 3", core::PeripheralBattery::Kind::mouse, 18},
                        {"3", "Galaxy Buds with a rather long announced name", core::PeripheralBattery::Kind::airPods, 92},
                        {"4", "Pen", core::PeripheralBattery::Kind::other, 1},
                        {"5", "Game pad", core::PeripheralBattery::Kind::other, 40},
                        {"6", "Speaker", core::PeripheralBattery::Kind::other, 75}};
                    AccessoriesCard card(accessories, true);
                    // The narrow width is fixed and the height comes from the card's own hint, so
                    // adding an accessory to the list needs no new number here.
                    card.resize(280, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"battery", "sleep-banner", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    SleepBlockersBanner banner(services.sources().sleepBlockers, {}, [] {});
                    // Events are settled before the height is read, so the hint can take in what
                    // the banner has received from the sleep blockers source.
                    settleScreenEvents();
                    banner.resize(900, banner.sizeHint().height());
                    // This comes after the settling, so the banner ends up visible whatever its
                    // visibility was before.
                    banner.setVisible(true);
                    return stage.grab(banner);
                  }});
  list.push_back({"history", "sleep-card", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    const auto& store = services.history();
                    // One history store serves the card in two roles. Each cast gives a null
                    // pointer if the store does not implement that interface, so the demonstration
                    // store has to implement both for the card to have its data.
                    SleepCard card(std::dynamic_pointer_cast<core::PowerEventStore>(store),
                                   services.sources().sleepBlockers,
                                   std::dynamic_pointer_cast<core::DailyHistoryStore>(store), services.pageServices());
                    card.resize(900, 600);
                    // The card is shown before the events are settled, so work that starts on
                    // showing is done by the time the height is read.
                    card.show();
                    settleScreenEvents();
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"history", "accessories", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // The cast shares ownership with the services' store and gives null if that
                    // store keeps no device battery records.
                    DeviceBatteryCard card(std::dynamic_pointer_cast<core::DeviceBatteryStore>(services.history()),
                                           core::HistoryRange::d7, services.pageServices());
                    card.resize(900, 500);
                    settleScreenEvents();
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"battery", "temperature", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // The card gets the clock and the calendar as functions, so it can ask for the
                    // time whenever it needs it. The time comes from the reference clock, as for
                    // the demonstration test runs.
                    BatteryTemperatureCard card(
                        {services.pageServices(), services.metrics(), services.preferences(),
                         services.models().appHistory(), [] { return core::ReferenceClock::now(); },
                         [] { return core::LocalCalendar::current(); }, false},
                        core::HistoryRange::d7);
                    card.resize(900, 300);
                    settleScreenEvents();
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"battery", "chargers", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // As with the other history cards, a store without charger records would reach
                    // the card as a null pointer.
                    ChargersComparedCard card(std::dynamic_pointer_cast<core::ChargerHistoryStore>(services.history()),
                                              services.pageServices());
                    card.resize(900, 300);
                    settleScreenEvents();
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"history", "test-runs", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    BuildsModel model;
                    const auto now = core::ReferenceClock::now();
                    // The same moment is used to place the runs and to count their age, so a run
                    // made two hours old is also counted as two hours old. The first argument
                    // stays empty because this screen needs test figures alone.
                    model.apply({}, core::TestStats::byProject(demonstrationTests(now), now));
                    // The card is given the address of the local model, so the model is declared
                    // first and outlives it.
                    TestTimesCard card(services.pageServices(), &model, services.models().builds(), 8);
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"history", "test-runs-empty", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    BuildsModel model;
                    // Applying empty results gives the model an explicit answer of nothing found,
                    // instead of leaving it without any result.
                    model.apply({}, {});
                    TestTimesCard card(services.pageServices(), &model, services.models().builds(), 3);
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"security", "unlocks-card", {1}, [](ScreenStage& stage) {
                    UnlocksModel model(std::make_shared<simulated::SimulatedUnlocks>());
                    UnlocksCard card(model, {});
                    card.resize(700, 400);
                    card.show();
                    settleScreenEvents();
                    card.resize(700, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"security", "unlocks-unreadable", {1}, [](ScreenStage& stage) {
                    // The model has no source here, where the unlocks card screen gives it a
                    // simulated one. The other steps are the same apart from the starting height,
                    // so the images differ by what the model can read.
                    UnlocksModel model(nullptr);
                    UnlocksCard card(model, {});
                    card.resize(700, 200);
                    card.show();
                    settleScreenEvents();
                    card.resize(700, card.sizeHint().height());
                    return stage.grab(card);
                  }});
}

}  // namespace ombrelith::ui
