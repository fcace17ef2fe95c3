#include "UI/Shell/PageFactoryProjects.h"

#include "UI/Pages/Checkup/QuitRequests.h"
#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

ProjectsServices projectsServices(AppServices& hub) {
  return {.projects = hub.projects(),
          .confirmedAction = hub.confirmedAction(),
          .navigation = hub.navigation(),
          .runner = hub.runner(),
          .remoteSessions = [&hub] { return hub.remoteSessions(); },
          .homebrewServices = [&hub] { return hub.homebrewServices(); },
          .localDatabases = [&hub] { return hub.localDatabases(); },
          .projectGlance = [&hub] { return hub.projectGlance(); },
          .history = [&hub] { return hub.history(); },
          .projectSpace = [&hub] { return hub.projectSpace(); },
          .containers = hub.containers(),
          .devDevices = [&hub] { return hub.devDevices(); },
          .devTools = [&hub] { return hub.devTools(); },
          .metrics = hub.metrics(),
          .quitProcess =
              [&hub](const core::ProcessSample& process) {
                requestQuit(hub, process, core::TerminationMode::quit, ConfirmedAction::Presenter::window);
              },
          .pages = hub.pageServices()};
}

QWidget* makeProjectsPage(AppServices& hub) {
  auto* page = new ProjectsView(projectsServices(hub));
  QObject::connect(&hub, &AppServices::pageModelsChanged, page, &ProjectsView::modelsReplaced);
  return page;
}

}  // namespace ombrelith::ui
