#include <gtest/gtest.h>

#include "Core/Records/Termination.h"
#include "Docker/SimulatedContainerSource.h"
#include "UI/Pages/Projects/ContainersModel.h"

namespace ombrelith::ui {
namespace containers_model_tests {

TEST(ContainersModelSwitch, DropsAWaitingRestartAndRestartsThroughTheNewRestarter) {
  auto first = std::make_shared<docker::SimulatedContainerSource>(docker::SimulatedContainerSource::demoContainers(),
                                                                  docker::DockerEngine::Kind::dockerDesktop);
  ContainersModel model(first, first);
  model.restartFlow().setRunner([](std::function<void()> work) { work(); });
  const auto& container = docker::SimulatedContainerSource::demoContainers().front();
  ConfirmedAction::Request request;
  request.targets = {core::TerminationTarget::container(container.id, container.name)};
  ASSERT_TRUE(model.restartFlow().request(request));

  auto second = std::make_shared<docker::SimulatedContainerSource>(docker::SimulatedContainerSource::demoContainers(),
                                                                   docker::DockerEngine::Kind::dockerDesktop);
  model.use(second, second);
  first.reset();  // the model holds what it uses; the old one may go
  EXPECT_FALSE(model.restartFlow().pending());
  ASSERT_TRUE(model.restartFlow().request(request));
  model.restartFlow().run(*model.restartFlow().accept());
  EXPECT_EQ(second->requests().size(), 1u);
}

}  // namespace containers_model_tests
}  // namespace ombrelith::ui
