// The Projects page's screens for the gallery: the Servers tab listing the
// demonstration's dev servers with a stop's toast, still looking, and with
// none; a narrow page whose tab picker is a menu; the other tabs; the build
// folders with the container engine's disk use; the tray's compact view.

#include <QCoreApplication>

#include "Core/Developer/ProjectSource.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Projects/CompactProjectsView.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"
#include "UI/Pages/Projects/ProjectsServersTab.h"
#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryProjects.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Answers with a successful empty list, not an error, so a page over it shows that there are no
// projects rather than a failed read. Two screens share it and differ only in the runner they give
// the model: one drops the read, the other runs it.
class NoProjects final : public core::ProjectSource {
 public:
  std::expected<std::vector<core::Project>, core::ProjectSourceError> projects() override {
    return std::vector<core::Project>{};
  }
};

// The page as the app builds it, over this model of the projects.
QImage projectsPage(ScreenStage& stage, ProjectsModel& model, int width, int height) {
  // Everything but the model comes from the app's services. The model is a parameter so that a
  // screen can pass the shared one or a local one in a chosen state; a local one outlives the
  // page, which is destroyed when this function returns.
  const auto app = projectsServices(stage.services());
  // The gallery shows a machine with Homebrew, so its tab is drawn too.
  ProjectsView page({model, app.confirmedAction, app.navigation, app.runner, app.remoteSessions, app.homebrewServices,
                     [] { return true; }, app.localDatabases, app.projectGlance, app.history, app.projectSpace,
                     app.containers, app.devDevices, app.devTools, app.metrics, app.quitProcess, app.pages});
  page.resize(width, height);
  // This first image is thrown away. The grab is made for its effect on the page, and the second
  // one below, after the events have settled, gives the picture.
  stage.grab(page);  // on screen: the first read lands
  settleScreenEvents();
  return stage.grab(page);
}

}  // namespace

// Nothing is drawn here: each entry holds a lambda that gets its stage when it is run. The lambdas
// work on shared services, so what one changes there is seen by those run later unless it is put
// back.
void addProjectsScreens(ScreenList& list) {
  list.push_back({"projects", "servers", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // The tab is chosen through the shared navigation, not on the page, so it has
                    // to be set before the page is built and stays set afterwards.
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    // The list is copied just below, so the read must have landed by then: refresh
                    // starts it and settling the events lets it finish.
                    model.refresh();
                    settleScreenEvents();
                    // What stopping the ledger project ends with: its port is free again.
                    auto after = model.projects();
                    // Only the copy loses the ledger project. The model keeps its full list, so
                    // the toast is worded from a list without the project while the page is still
                    // drawn from the model's own.
                    std::erase_if(after, [](const core::Project& project) { return project.name == "ledger"; });
                    // One result with a single entry in its first list and nothing in the others,
                    // which is how a stop without leftovers is told to the toast.
                    TerminationOutcome clean{{core::TerminationResult{{4501}, {}}}, {}};
                    model.showToast(ProjectsModel::finishingToast(ProjectsModel::StopScope::named("ledger"), {3000},
                                                                  39'845'888, after, clean));
                    return projectsPage(stage, model, 1000, 640);
                  }});
  list.push_back({"projects", "servers-scanning", {1}, [](ScreenStage& stage) {
                    // A local model, so the runner that drops its work is not left behind in the
                    // shared one that the other screens use.
                    ProjectsModel model(std::make_shared<NoProjects>());
                    // The runner must be in place before the page is built, because building or
                    // showing the page may ask for the first read. With the work dropped no answer
                    // arrives, and the page stays in its looking state.
                    model.setRunner([](std::function<void()>) {});  // the first read never lands
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return projectsPage(stage, model, 1000, 400);
                  }});
  list.push_back({"projects", "servers-empty", {1}, [](ScreenStage& stage) {
                    ProjectsModel model(std::make_shared<NoProjects>());
                    // Runs the read at once on the calling thread, so the empty list has already
                    // arrived when the picture is taken. This is the one thing that tells this
                    // screen's model from the scanning one.
                    model.setRunner([](std::function<void()> work) { work(); });
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return projectsPage(stage, model, 1000, 500);
                  }});
  list.push_back({"projects", "narrow-picker", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // The remote tab is selected so that the narrow page's picker has a choice
                    // other than the servers to show. The ssh screen below draws the same tab at
                    // 1000 wide.
                    stage.services().navigation().setProjectsTab(ProjectsTab::remote);
                    // The image is kept in a variable so that the tab can be put back after the
                    // drawing; returning it directly would leave the remote tab selected for later
                    // screens.
                    QImage image = projectsPage(stage, model, 560, 360);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "ssh", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // This and the next tab screens follow one pattern: select the tab, draw, then
                    // go back to the servers tab. A new one should keep that order, since the
                    // navigation outlives the lambda.
                    stage.services().navigation().setProjectsTab(ProjectsTab::remote);
                    QImage image = projectsPage(stage, model, 1000, 560);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "homebrew", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // This tab depends on projectsPage answering yes for Homebrew whatever the
                    // host has installed.
                    stage.services().navigation().setProjectsTab(ProjectsTab::services);
                    QImage image = projectsPage(stage, model, 1100, 520);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "databases", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    stage.services().navigation().setProjectsTab(ProjectsTab::databases);
                    QImage image = projectsPage(stage, model, 1100, 560);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "folders", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // The build folders are not switched on here, so this is the space tab as it
                    // first appears; the build-folders screen draws it with them.
                    stage.services().navigation().setProjectsTab(ProjectsTab::space);
                    QImage image = projectsPage(stage, model, 1100, 560);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  // A 790 px window leaves the page about 590: the names still show.
  list.push_back({"projects", "folders-narrow", {1}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    stage.services().navigation().setProjectsTab(ProjectsTab::space);
                    QImage image = projectsPage(stage, model, 590, 560);
                    stage.services().navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "build-folders", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    auto& model = hub.models().projects();
                    hub.navigation().setProjectsTab(ProjectsTab::space);
                    // The switch and the toast live in shared models, so both are set before the
                    // page is built over them.
                    hub.models().projectGlance()->setShowsBuildFolders(true);
                    // What moving a folder ends with.
                    hub.models().projectSpace()->showToast(
                        "Moved \u201cstorefront/node_modules\u201d to the Trash. Empty the Trash to get the space "
                        "back.");
                    QImage image = projectsPage(stage, model, 1100, 900);
                    // Switched off again once the image is taken, or the folder screens would also
                    // show the build folders if drawn later.
                    hub.models().projectGlance()->setShowsBuildFolders(false);
                    hub.navigation().setProjectsTab(ProjectsTab::servers);
                    return image;
                  }});
  list.push_back({"projects", "compact", {1, 2}, [](ScreenStage& stage) {
                    auto& model = stage.services().models().projects();
                    // The compact view is handed only the model, not the page's services, so the
                    // projects must be read and settled before it is built. It takes no part in
                    // the tab choice.
                    model.refresh();
                    settleScreenEvents();
                    CompactProjectsView view(model);
                    view.resize(320, 260);
                    return stage.grab(view);
                  }});
}

}  // namespace ombrelith::ui
