/*
 * Drives the containers page model with scripted engines and checks what it shows, asks and sends.
 * Work goes through a runner that the tests replace with an inline call; answers come back queued
 * and settle() delivers them, so model state after a refresh or an accepted action is checked
 * after that call. Waits go to a recording timer, so polling and toast expiry move only when a
 * test calls the stored function. A stop or restart takes two steps: it is left pending in a
 * confirmation flow, then accept() hands over the confirmed action that run() carries out.
 */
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
  // The inline runner set before the switch still serves the flow: nothing is waited for here, so
  // the request has to reach `second` before run() returns.
  model.restartFlow().run(*model.restartFlow().accept());
  EXPECT_EQ(second->requests().size(), 1u);
}

}  // namespace containers_model_tests
}  // namespace ombrelith::ui

#include <QCoreApplication>

namespace ombrelith::ui {
namespace containers_model_more_tests {

// Queued answers may queue further ones (a stop, then its reload, then its toast).
void settle() {
  // Nothing in these tests enters an event loop, so queued answers arrive only here. A chain of
  // answers that needs more than four passes would still be under way when the checks run.
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

docker::Container container(std::string id, docker::Container::State state, std::optional<std::string> project = {},
                            std::vector<std::uint16_t> ports = {}) {
  docker::Container c;
  c.id = id;
  c.name = id;
  c.image = "postgres:16";
  c.state = state;
  c.ports = std::move(ports);
  c.composeProject = std::move(project);
  return c;
}

// A scripted engine: none, one that fails its list, or one that lists.
class Engine final : public docker::ContainerSource {
 public:
  // Two fields give three states: `found` empty is no engine, `found` set with `fails` is an
  // engine that isn't running, and `found` without `fails` lists. `fails` leaves engine()
  // untouched, so the model can still name Colima in its message.
  std::optional<docker::DockerEngine> found = docker::DockerEngine{docker::DockerEngine::Kind::colima, "/c.sock"};
  bool fails = false;
  std::vector<docker::Container> list;
  int reads = 0;
  std::expected<std::vector<docker::Container>, docker::EngineError> containers() override {
    // Counted before the failure check, so a failed read adds one too. Tests compare the number
    // around an action to see whether it caused a read.
    ++reads;
    if (fails) return std::unexpected(docker::EngineError(docker::DockerError::timedOut()));
    return list;
  }
  std::optional<docker::DockerEngine> engine() override { return found; }
};

// Engine and restarter are declared before the model because members are built in declaration
// order and the model takes both. The timer callback holds `this`, so a Fixture has to stay where
// it was built: the model of a copy would still record its waits in the first one.
struct Fixture {
  Fixture() : engine(std::make_shared<Engine>()), restarter(restarterFor()), model(engine, restarter) {
    model.setRunner([](std::function<void()> work) { work(); });
    model.setTimer([this](core::Duration delay, std::function<void()> fire) {
      waits.push_back(delay);
      timers.push_back(std::move(fire));
    });
    model.restartFlow().setRunner([](std::function<void()> work) { work(); });
  }
  static std::shared_ptr<docker::SimulatedContainerSource> restarterFor() {
    return std::make_shared<docker::SimulatedContainerSource>(
        std::vector<docker::Container>{container("db", docker::Container::State::exited)},
        docker::DockerEngine::Kind::other);
  }
  std::shared_ptr<Engine> engine;
  std::shared_ptr<docker::SimulatedContainerSource> restarter;
  ContainersModel model;
  std::vector<core::Duration> waits;
  std::vector<std::function<void()>> timers;
};

TEST(ContainersModel, AvailabilityFollowsEachPollAndASwitchMakesItUnknown) {
  Fixture f;
  EXPECT_EQ(f.model.availability(), ContainerAvailability::unknown());
  EXPECT_FALSE(ContainerText::unavailable(f.model.availability()));
  f.engine->found.reset();
  f.model.refresh();
  settle();
  EXPECT_EQ(f.model.availability(), ContainerAvailability::noEngine());
  EXPECT_EQ(ContainerText::unavailable(f.model.availability()),
            "No Docker engine found. Containers show up here while Docker Desktop, Podman, or Colima runs.");
  f.engine->found = docker::DockerEngine{docker::DockerEngine::Kind::colima, "/c.sock"};
  f.engine->fails = true;
  f.model.refresh();
  settle();
  EXPECT_EQ(f.model.availability().kind, ContainerAvailability::Kind::notRunning);
  EXPECT_EQ(ContainerText::unavailable(f.model.availability()), "Colima isn't running.");
  f.engine->fails = false;
  f.engine->list = {container("api", docker::Container::State::running)};
  f.model.refresh();
  settle();
  EXPECT_EQ(f.model.availability().kind, ContainerAvailability::Kind::available);
  EXPECT_EQ(f.model.containers().size(), 1u);

  // Switched while no view shows it: emptied, unknown, and nothing read until one does.
  const int reads = f.engine->reads;
  f.model.use(f.engine, f.restarter);
  EXPECT_EQ(f.model.availability(), ContainerAvailability::unknown());
  EXPECT_TRUE(f.model.containers().empty());
  EXPECT_EQ(f.engine->reads, reads);
  // The first view to appear reads at once and books the next poll. The refresh() calls above
  // booked none, so `waits` holds exactly one entry.
  f.model.viewAppeared();
  settle();
  EXPECT_EQ(f.engine->reads, reads + 1);
  ASSERT_EQ(f.waits.size(), 1u);
  EXPECT_EQ(f.waits[0], std::chrono::seconds(5));
  // The second call has no matching viewAppeared(). The count has to stop at zero, or the next
  // view to appear would only bring it back to zero.
  f.model.viewDisappeared();
  f.model.viewDisappeared();
  EXPECT_EQ(f.model.visibleViews(), 0);
  EXPECT_FALSE(f.model.isPolling());
}

TEST(ContainersModel, HeaderCountsAndStoppedContainersHiddenUntilAsked) {
  using S = docker::Container::State;
  EXPECT_EQ(ContainerText::header(docker::DockerEngine::Kind::orbStack, 3, 2), "OrbStack \u00b7 3 running \u00b7 2 stopped");
  EXPECT_EQ(ContainerText::header(docker::DockerEngine::Kind::other, 0, 0), "Docker \u00b7 nothing running");
  Fixture f;
  // "b" is paused and counts as up, while "a" is exited and "c" is only created, so the counts are
  // 1 and 2. Hiding the stopped ones leaves just "b" in shop, and the group of "c" disappears with
  // its one member.
  f.engine->list = {container("a", S::exited, "shop"), container("b", S::paused, "shop"), container("c", S::created)};
  f.model.refresh();
  settle();
  EXPECT_EQ(f.model.runningCount(), 1);  // paused counts as running
  EXPECT_EQ(f.model.stoppedCount(), 2);
  auto groups = f.model.groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].containers.size(), 1u);
  f.model.setShowsStopped(true);
  groups = f.model.groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.back().id(), "standalone");

  f.engine->list = {container("a", S::exited)};
  f.model.setShowsStopped(false);
  f.model.refresh();
  settle();
  EXPECT_TRUE(f.model.groups().empty());
  EXPECT_EQ(f.model.stoppedCount(), 1);
}

TEST(ContainersModel, TableHeight) {
  using S = docker::Container::State;
  docker::grouping::Group one{"shop", std::nullopt,
                              {container("a", S::running), container("b", S::running), container("c", S::running)}};
  EXPECT_EQ(ContainersModel::tableHeight({one}), 211);
  std::vector<docker::grouping::Group> many(10, docker::grouping::Group{"p", std::nullopt, {}});
  for (auto& group : many) group.containers.assign(10, container("x", S::running));
  // Three rows in one group take 211, so ten groups of ten would go far beyond 480: the height is
  // capped there.
  EXPECT_EQ(ContainersModel::tableHeight(many), 480);
}

TEST(ContainersModel, StopOfferedOnlyForUpContainersAndRestartsThroughTheirOwnFlow) {
  using S = docker::Container::State;
  Fixture f;
  ConfirmedAction shared(f.restarter);
  shared.setRunner([](std::function<void()> work) { work(); });
  // confirmStop() refuses a container that isn't up: it returns false and leaves the caller's flow
  // without a question. For a running one it fills that flow, and nothing is stopped before
  // accept() and run().
  EXPECT_FALSE(f.model.confirmStop(container("db", S::exited), shared));
  EXPECT_FALSE(shared.pending());
  ASSERT_TRUE(f.model.confirmStop(container("db", S::running, {}, {5432}), shared));
  EXPECT_EQ(shared.pending()->title, "Stop db?");
  EXPECT_EQ(shared.pending()->message,
            "postgres:16 \u00b7 port 5432\n\nDocker sends the container its stop signal and kills it if it's still "
            "running after 10 seconds.");
  EXPECT_EQ(shared.pending()->confirmTitle, "Stop");
  EXPECT_EQ(shared.pending()->targets, std::vector{core::TerminationTarget::container("db", "db")});

  // A restart goes to the model's own flow, even for a stopped container.
  ASSERT_TRUE(f.model.confirmRestart(container("db", S::exited)));
  EXPECT_EQ(f.model.restartFlow().pending()->title, "Restart db?");
  EXPECT_EQ(f.model.restartFlow().pending()->message, "postgres:16\n\nThe container stops, then starts again.");
  // The wording follows the number of ports: with none, as above, the warning about connections is
  // left out; one reads "port 5432"; two are joined with "and".
  EXPECT_EQ(ContainerText::restartMessage(container("db", S::running, {}, {5432, 5433})),
            "postgres:16 \u00b7 ports 5432 and 5433\n\nThe container stops, then starts again. Connections to ports "
            "5432 and 5433 drop while it restarts.");
  f.model.restartFlow().run(*f.model.restartFlow().accept());
  settle();
  // One request, not two: `shared` uses the same restarter, but its stop was never accepted.
  ASSERT_EQ(f.restarter->requests().size(), 1u);
  EXPECT_EQ(f.model.toast(), "db restarted.");
  // The toast leaves after 5 seconds; one shown meanwhile restarts the wait.
  f.model.showToast("second");
  EXPECT_EQ(f.model.toast(), "second");
  // Timers are picked from the end because earlier entries may belong to other waits. The size
  // check keeps the unsigned `size() - 2` from wrapping around.
  ASSERT_GE(f.timers.size(), 2u);
  f.timers[f.timers.size() - 2]();  // the first toast's wait ends: the second stays
  EXPECT_EQ(f.model.toast(), "second");
  f.timers.back()();
  EXPECT_FALSE(f.model.toast());
}

TEST(ContainersModel, AFailedStopToastsAndStillRefreshes) {
  using S = docker::Container::State;
  Fixture f;
  struct Failing final : docker::ContainerTerminator {
    std::expected<core::TerminationResult, docker::DockerError> terminate(const core::ConfirmedTermination&) override {
      return std::unexpected(docker::DockerError::timedOut());
    }
  };
  ConfirmedAction shared(std::make_shared<Failing>());
  shared.setRunner([](std::function<void()> work) { work(); });
  f.engine->list = {container("db", S::running)};
  ASSERT_TRUE(f.model.confirmStop(container("db", S::running), shared));
  // The stop runs in the caller's flow, yet the model has to hear how it ended: one more read of
  // its own engine and a toast follow, even on failure.
  const int reads = f.engine->reads;
  shared.run(*shared.accept());
  settle();
  EXPECT_EQ(f.engine->reads, reads + 1);
  EXPECT_EQ(f.model.toast(), "Couldn't stop db.");
  EXPECT_EQ(ContainerText::ports({}), "\u2013");
  EXPECT_EQ(ContainerText::ports({80, 443}), ":80 :443");
  EXPECT_EQ(ContainerText::state(S::restarting), "Restarting");
}

}  // namespace containers_model_more_tests
}  // namespace ombrelith::ui
