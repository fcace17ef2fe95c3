#include <gtest/gtest.h>

#include "Core/Foundation/Preferences.h"
#include "Docker/SimulatedContainerSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Security/NotificationsModel.h"

namespace ombrelith::ui {
namespace page_models_tests {

TEST(StartUpValues, StayAwakeKeepsTheDisplayOnOnlyWhenStoredSo) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  EXPECT_FALSE(KeepAwakeModel(prefs).keepsDisplayOn());
  ASSERT_TRUE(prefs.setText(KeepAwakeModel::displayKey, "true"));  // another kind counts as absent
  EXPECT_FALSE(KeepAwakeModel(prefs).keepsDisplayOn());
  ASSERT_TRUE(prefs.setBool(KeepAwakeModel::displayKey, true));
  EXPECT_TRUE(KeepAwakeModel(prefs).keepsDisplayOn());
}

TEST(StartUpValues, RecordingDatesAreInternetDateTimesInTheZone) {
  const core::Date instant = core::dateFromReference(1'790'000'000 - core::ReferenceClock::unixOffset);
  struct Case {
    const char* zone;
    const char* text;
  };
  for (const Case& c : {Case{"Etc/GMT-2", "2026-09-21T16:13:20+02:00"}, Case{"UTC", "2026-09-21T14:13:20Z"},
                        Case{"America/St_Johns", "2026-09-21T11:43:20-02:30"}}) {
    EXPECT_EQ(InternetDateFormatter(core::LocalCalendar(c.zone)).format(instant), c.text) << c.zone;
  }
  // A fresh recording model follows the system's zone.
  EXPECT_EQ(RecordingModel().dates.format(instant),
            InternetDateFormatter(core::LocalCalendar::current()).format(instant));
}

TEST(StartUpValues, ModelsStartWithNothingLoaded) {
  EXPECT_EQ(UnusualModel().loadedGeneration, -1);
  EXPECT_EQ(UpdatesModel().loadedGeneration, -1);
  EXPECT_EQ(NextMacModel().days, 30);
  EXPECT_EQ(AppHistoryModel().span, AppHistoryModel::Span::month);
  EXPECT_EQ(NetworkHistoryModel().span, NetworkHistoryModel::Span::day);
  AskModel ask;
  EXPECT_EQ(ask.state, AskModel::State::idle);
  EXPECT_TRUE(ask.question.empty() && ask.answer.empty());
}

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

}  // namespace page_models_tests
}  // namespace ombrelith::ui
