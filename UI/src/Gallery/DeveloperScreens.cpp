// The developer pieces of the Projects page for the gallery: the containers
// below the dev servers (grouped, stopped ones shown), with no engine and
// with an engine that does not answer; the Simulators tab with an emulator
// left running; the Dev Tools tab with tools left behind; and the History
// page's build times card.

#include <QCoreApplication>

#include "Core/Developer/BuildStats.h"
#include "Docker/SimulatedContainerSource.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Projects/ContainersModel.h"
#include "UI/Pages/Projects/ContainersSection.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"
#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Shared/History/BuildTimesCard.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryProjects.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// An engine whose socket is there but does not answer.
class SilentEngine final : public docker::ContainerSource {
 public:
  std::expected<std::vector<docker::Container>, docker::EngineError> containers() override {
    return std::unexpected(docker::EngineError(docker::DockerError::cannotConnect(111)));
  }
  // Still names a Colima engine while containers() fails, and that pair is what separates an
  // engine that does not answer from no engine at all. The containers-no-engine screen passes
  // std::nullopt here instead.
  std::optional<docker::DockerEngine> engine() override {
    return docker::DockerEngine{docker::DockerEngine::Kind::colima, "/home/demo/.colima/default/docker.sock"};
  }
};

// The demonstration's devices, the running emulator's first process being
// one the live snapshot lists, so that it can be quit.
class DevicesOnSnapshot final : public projects::DevDeviceSource {
 public:
  DevicesOnSnapshot(core::Date now, std::int32_t firstPID) : inner_(now), firstPID_(firstPID) {}
  // Passes the request on to the wrapped simulation and changes only process numbers, so names,
  // sizes and states stay the demonstration's own.
  projects::DevDeviceReading reading(bool measuringSizes) override {
    auto reading = inner_.reading(measuringSizes);
    // Taken by reference so that the new number lands in the reading that is returned. Only the
    // first pid of a running device is replaced, and a running device must have at least one,
    // since front() on an empty vector is undefined.
    for (auto& device : reading.devices)
      if (device.isRunning()) device.pids.front() = firstPID_;
    return reading;
  }

 private:
  projects::SimulatedDevDevices inner_;
  std::int32_t firstPID_;
};

// Draws the whole Projects page on one tab from the gallery's shared services. A caller can pass
// its own way of getting the devices model; left out, the std::function is empty, tests false, and
// the page uses the shared one.
QImage developerTab(ScreenStage& stage, ProjectsTab tab, int width, int height,
                    std::function<std::shared_ptr<DevDevicesModel>()> devices = {}) {
  auto& hub = stage.services();
  // Chosen before the page is built, so the page starts on this tab and does not have to switch to
  // it.
  hub.navigation().setProjectsTab(tab);
  const auto app = projectsServices(hub);
  ProjectsView page({app.projects, app.confirmedAction, app.navigation, app.runner, app.remoteSessions,
                     app.homebrewServices, app.homebrewInstalled, app.localDatabases, app.projectGlance, app.history,
                     app.projectSpace, app.containers, devices ? devices : app.devDevices.get(), app.devTools,
                     app.metrics, app.quitProcess, app.pages});
  page.resize(width, height);
  // The first picture is thrown away. Whatever showing the page sets going is handled by the event
  // round that follows, and the second grab is the one returned.
  stage.grab(page);
  settleScreenEvents();
  QImage image = stage.grab(page);
  // The navigation belongs to the shared services, so the tab goes back to the servers; otherwise
  // a later screen that sets no tab would open on this one.
  hub.navigation().setProjectsTab(ProjectsTab::servers);
  return image;
}

// Draws the containers section without the page around it, for states that the shared model does
// not have. The given source alone decides which state is shown.
QImage containersAlone(ScreenStage& stage, std::shared_ptr<docker::ContainerSource> source) {
  // A separate demonstration source fills the model's second place, so the source under test needs
  // to supply only the engine and the listing.
  auto restarter = std::make_shared<docker::SimulatedContainerSource>(docker::SimulatedContainerSource::demoContainers(),
                                                                      docker::DockerEngine::Kind::other);
  ContainersModel model(std::move(source), restarter);
  // Runs the model's work at once on the calling thread, so there is no background thread to wait
  // for before the grab.
  model.setRunner([](std::function<void()> work) { work(); });
  // The section works on the local model, so it is declared after it and is destroyed before it.
  ContainersSection section(model, stage.services().confirmedAction());
  section.resize(900, 60);
  stage.grab(section);
  settleScreenEvents();
  return stage.grab(section);
}

// Makes up builds at fixed distances before the given moment, so the card's comparison comes out
// the same whenever the gallery is drawn.
std::vector<core::BuildRun> demonstrationBuilds(core::Date now) {
  std::vector<core::BuildRun> runs;
  auto add = [&](const std::string& project, const std::string& tool, double daysAgo, double seconds) {
    core::BuildRun run;
    // Days become seconds: 0.1 days is 8,640 seconds, or 2.4 hours before now. The most recent
    // build starts 0.05 days back, 4,320 seconds, and lasts 22, so no run ends in the future.
    run.start = now - core::ReferenceClock::duration(daysAgo * 86'400);
    run.end = run.start + core::ReferenceClock::duration(seconds);
    run.project = project;
    run.tool = tool;
    runs.push_back(run);
  };
  // ingest: slower this week; firmware: faster; storefront-web: steady; and
  // builds outside a project.
  for (double day : {0.1, 1.0, 2.0, 3.0}) add("ingest", "cargo", day, 96);
  // The recent ingest runs take 96 seconds against 61 here, about 57 percent longer. The recent
  // ones lie within 3 days and these at 9 or more, so neither group sits near the edge of a week.
  for (double day : {9.0, 12.0, 15.0, 20.0}) add("ingest", "cargo", day, 61);
  for (double day : {0.2, 1.5, 4.0}) add("firmware", "cmake", day, 140);
  // The firmware runs go from 210 seconds down to 140, a third less.
  for (double day : {8.0, 11.0, 19.0}) add("firmware", "cmake", day, 210);
  // The same 22 seconds on both sides of the week, so that this project shows no change.
  for (double day : {0.05, 0.5, 2.5, 5.0, 10.0, 14.0, 16.0}) add("storefront-web", "go", day, 22);
  // An empty project name stands for builds outside a project. Both runs fall in the last 7 days,
  // so there is no earlier time to compare them with.
  for (double day : {0.4, 6.0}) add("", "make", day, 8);
  // The runs were added project by project, newest first within each; sorting by start gives one
  // sequence from oldest to newest.
  std::ranges::sort(runs, [](const core::BuildRun& a, const core::BuildRun& b) { return a.start < b.start; });
  return runs;
}

}  // namespace

// Only registers the screens. Each function draws when it is called with a stage, so whatever it
// captures must still be valid then.
void addDeveloperScreens(ScreenList& list) {
  list.push_back({"projects", "containers", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // This model is shared with other screens, so stopped containers are switched
                    // on just for this picture and off again once the image is held.
                    hub.models().containers().setShowsStopped(true);
                    QImage image = developerTab(stage, ProjectsTab::servers, 1100, 1100);
                    hub.models().containers().setShowsStopped(false);
                    return image;
                  }});
  list.push_back({"projects", "containers-no-engine", {1}, [](ScreenStage& stage) {
                    return containersAlone(stage, std::make_shared<docker::SimulatedContainerSource>(
                                                      std::vector<docker::Container>{}, std::nullopt));
                  }});
  list.push_back({"projects", "containers-not-answering", {1}, [](ScreenStage& stage) {
                    return containersAlone(stage, std::make_shared<SilentEngine>());
                  }});
  list.push_back({"projects", "simulators", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // Used when there is no live snapshot or when it lists no processes; the
                    // emulator then appears with a process the snapshot does not know.
                    std::int32_t pid = 4242;
                    if (const auto& snapshot = hub.metrics().snapshot(); snapshot && !snapshot->processes.empty())
                      pid = snapshot->processes.front().pid;
                    // One moment serves both the device source and the earlier reading, so the two
                    // are exactly 60 seconds apart however long the set-up takes.
                    const auto now = core::ReferenceClock::now();
                    auto model = std::make_shared<DevDevicesModel>(std::make_shared<DevicesOnSnapshot>(now, pid));
                    model->setRunner([](std::function<void()> work) { work(); });
                    // A reading a minute earlier, so the idle emulator shows as left running.
                    auto earlier = model->source()->reading(false);
                    // The reading is taken now but dated a minute back. It came through the same
                    // source as the page's own reading, so both carry the same first pid for the
                    // running emulator.
                    model->apply(earlier.devices, earlier.simulatorAppOpen, now - std::chrono::seconds(60));
                    // Hands the page this very model, with the earlier reading already in it. The
                    // captured shared pointer keeps the model alive while the page uses it.
                    return developerTab(stage, ProjectsTab::simulators, 1100, 520, [model] { return model; });
                  }});
  list.push_back({"projects", "dev-tools", {1}, [](ScreenStage& stage) {
                    return developerTab(stage, ProjectsTab::background, 1100, 760);
                  }});
  list.push_back({"history", "build-times", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    BuildsModel model;
                    const auto now = core::ReferenceClock::now();
                    // The same moment dates the builds and is the one they are judged from, so the
                    // split into weeks cannot shift between the two calls.
                    model.apply(core::BuildStats::byProject(demonstrationBuilds(now), now), {});
                    BuildTimesCard card(services.pageServices(), &model);
                    // The height is asked for only after the model has its builds, since the
                    // card's size hint depends on what it has to show.
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
  list.push_back({"history", "build-times-empty", {1}, [](ScreenStage& stage) {
                    BuildsModel model;
                    // Applies an empty result, so the card is drawn for a history with no builds
                    // in it.
                    model.apply({}, {});
                    BuildTimesCard card(stage.services().pageServices(), &model);
                    card.resize(900, card.sizeHint().height());
                    return stage.grab(card);
                  }});
}

}  // namespace ombrelith::ui
