/*
 * Builds the agents page: agentsServices collects the model and shared helpers from the hub, and
 * makeAgentsPage passes them to the view.
 */
#include "UI/Shell/PageFactoryAgents.h"

#include "UI/Pages/Agents/AgentsView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

AgentsServices agentsServices(AppServices& hub) {
  return {.agents = hub.models().agents(), .confirmedAction = hub.confirmedAction(), .pages = hub.pageServices()};
}

QWidget* makeAgentsPage(AppServices& hub) { return new AgentsView(agentsServices(hub)); }

}  // namespace ombrelith::ui
