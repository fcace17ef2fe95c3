// The Agents page's screens for the gallery: listing the demonstration's
// agents with the week card beside its chart and under it, still looking,
// with none, and short enough that the card shows its title line alone.

#include "Core/Developer/AgentSource.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Pages/Agents/AgentsView.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

class NoAgents final : public core::AgentSource {
 public:
  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessions() override {
    return std::vector<core::AgentSession>{};
  }
};

QImage agentsPage(ScreenStage& stage, AgentsModel& model, int width, int height) {
  auto& hub = stage.services();
  AgentsView page({model, hub.confirmedAction(), hub.pageServices()});
  page.resize(width, height);
  stage.grab(page);  // on screen: the first read and the week's load land
  settleScreenEvents();
  return stage.grab(page);
}

}  // namespace

void addAgentsScreens(ScreenList& list) {
  list.push_back({"agents", "listing", {1}, [](ScreenStage& stage) {
                    return agentsPage(stage, stage.services().models().agents(), 1100, 860);
                  }});
  list.push_back({"agents", "stacked-week", {1}, [](ScreenStage& stage) {
                    return agentsPage(stage, stage.services().models().agents(), 760, 1000);
                  }});
  list.push_back({"agents", "compact-week", {1}, [](ScreenStage& stage) {
                    return agentsPage(stage, stage.services().models().agents(), 1000, 520);
                  }});
  list.push_back({"agents", "scanning", {1}, [](ScreenStage& stage) {
                    AgentsModel model(std::make_shared<NoAgents>());
                    model.setRunner([](std::function<void()>) {});  // the first read never lands
                    return agentsPage(stage, model, 1000, 700);
                  }});
  list.push_back({"agents", "empty", {1}, [](ScreenStage& stage) {
                    AgentsModel model(std::make_shared<NoAgents>());
                    model.setRunner([](std::function<void()> work) { work(); });
                    return agentsPage(stage, model, 1000, 800);
                  }});
}

}  // namespace ombrelith::ui
