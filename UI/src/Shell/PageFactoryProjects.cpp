/*
 * Builds the projects page and tells it when the hub's models have been replaced, so that it can
 * fetch the new ones through its callbacks.
 */
#include "UI/Shell/PageFactoryProjects.h"

#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

// Models that PageModels replaces on a source switch, such as devTools or projectSpace, come
// through callbacks. The projects and containers models take a new source in place and stay the
// same objects, so they are passed directly.
ProjectsServices projectsServices(AppServices& hub) {
  return {.projects = hub.models().projects(),
          .confirmedAction = hub.confirmedAction(),
          .navigation = hub.navigation(),
          .runner = hub.runner(),
          .remoteSessions = [&hub] { return hub.models().remoteSessions(); },
          .homebrewServices = [&hub] { return hub.models().homebrewServices(); },
          .homebrewInstalled = [&hub] { return hub.controls().homebrewInstalled(); },
          .localDatabases = [&hub] { return hub.models().localDatabases(); },
          .projectGlance = [&hub] { return hub.models().projectGlance(); },
          .history = [&hub] { return hub.history(); },
          .projectSpace = [&hub] { return hub.models().projectSpace(); },
          .containers = hub.models().containers(),
          .devDevices = [&hub] { return hub.models().devDevices(); },
          .devTools = [&hub] { return hub.models().devTools(); },
          .metrics = hub.metrics(),
          .quitProcess =
              [&hub](const core::ProcessSample& process) {
                // This page asks for an ordinary quit only, with the confirmation presented on the
                // window.
                requestQuit(quitRequestServices(hub), process, core::TerminationMode::quit,
                            ConfirmedAction::Presenter::window);
              },
          .pages = hub.pageServices()};
}

QWidget* makeProjectsPage(AppServices& hub) {
  auto* page = new ProjectsView(projectsServices(hub));
  // By the time the signal arrives the new model is already in place, because PageModels assigns
  // it before announcing. The connection ends with the page.
  QObject::connect(&hub, &AppServices::pageModelsChanged, page, &ProjectsView::modelsReplaced);
  return page;
}

}  // namespace ombrelith::ui
