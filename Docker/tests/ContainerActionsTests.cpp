/*
 * Drives the container stop, kill and restart actions against a fake HTTP engine and checks the
 * request lines they send, the errors they return and what they log. Each request is a confirmed
 * target plus a mode, built by two small helpers, and a recording engine lookup notes how much
 * time each action allows. The refusal tests rely on that lookup and on the fake's request list
 * both staying empty. The routing test uses no engine at all: recorders take the place of the
 * container and process sides, so only the choice between them and the passing back of results is
 * tested.
 */
#include <gtest/gtest.h>

#include "Docker/ContainerActions.h"
#include "FakeEngine.h"
#include "Testing/LogCapture.h"

namespace ombrelith::docker {
namespace container_actions_tests {

using namespace std::chrono_literals;
using core::ConfirmedTermination;
using core::TerminationMode;
using core::TerminationTarget;
using testing::FakeEngine;

// Twenty characters, so the twelve-character form expected in the log lines really is a
// shortening.
const std::string id = "0123456789abcdef0123";

ConfirmedTermination confirmed(TerminationTarget target, TerminationMode mode) {
  // The date is fixed, so two requests built apart from the same arguments carry the same one. The
  // routing test compares recorded requests with freshly built ones.
  return {std::move(target), mode, core::dateFromReference(800'000'000)};
}

ConfirmedTermination container(TerminationMode mode, std::string containerID = id) {
  return confirmed(TerminationTarget::container(std::move(containerID), "web-1"), mode);
}

// Records the deadline each action gives discovery.
struct Discovery {
  std::optional<DockerEngine> engine;
  std::vector<core::Duration> given;
  DiscoverEngine closure() {
    // The closure keeps a pointer to this object, so a Discovery must stay in place and outlive
    // whatever holds its closure. The tests declare it before the terminator and controller for
    // that reason.
    return [this](Deadline deadline) {
      // Stores the time left at the moment of the lookup, not the deadline itself, so the value
      // can be compared with a plain timeout.
      given.push_back(deadline - core::ContinuousClock::now());
      return engine;
    };
  }
};

TEST(ContainerActions, PostsThePathOfEachActionWithItsTimeout) {
  FakeEngine engine([](const std::string&) { return testing::reply(204, ""); });
  Discovery discovery{DockerEngine{DockerEngine::Kind::other, engine.socketPath()}, {}};
  DockerTerminator terminator(discovery.closure());
  DockerController controller(discovery.closure());

  ombrelith::testing::LogCapture terminatorLog("docker", "terminator");
  ombrelith::testing::LogCapture controllerLog("docker", "controller");
  EXPECT_EQ(terminator.terminate(container(TerminationMode::quit)), core::TerminationResult{});
  EXPECT_EQ(terminator.terminate(container(TerminationMode::forceQuit)), core::TerminationResult{});
  EXPECT_TRUE(controller.restart(container(TerminationMode::quit)));
  EXPECT_TRUE(controller.restart(container(TerminationMode::forceQuit)));

  // Quit maps to stop with ten seconds of grace and forceQuit to kill, which takes no t. A restart
  // uses the same path in both modes; only t differs, with 0 leaving no grace.
  EXPECT_EQ(engine.requestLines(), (std::vector<std::string>{
                                       "POST /containers/" + id + "/stop?t=10 HTTP/1.1",
                                       "POST /containers/" + id + "/kill HTTP/1.1",
                                       "POST /containers/" + id + "/restart?t=10 HTTP/1.1",
                                       "POST /containers/" + id + "/restart?t=0 HTTP/1.1",
                                   }));
  // One lookup per action, in call order: stop, kill, restart, forced restart. The two actions
  // with t=10 get 15 s, which leaves the engine 5 s to answer after the grace has run out.
  const std::vector<core::Duration> timeouts{15s, 2s, 15s, 5s};
  // An assertion that ends the test, because the loop below indexes both vectors by the same i.
  ASSERT_EQ(discovery.given.size(), timeouts.size());
  for (std::size_t i = 0; i < timeouts.size(); ++i) {
    // A little time passes before the lookup runs, so the value can fall just short of the timeout
    // but not exceed it. For the first action, anything above 14 s and up to 15 s passes.
    EXPECT_LE(discovery.given[i], timeouts[i]) << i;
    EXPECT_GT(discovery.given[i], timeouts[i] - 1s) << i;
  }
  EXPECT_EQ(terminatorLog.lines(),
            (std::vector<std::string>{"Container 0123456789ab stopped", "Container 0123456789ab killed"}));
  EXPECT_EQ(controllerLog.count("Container 0123456789ab restarted"), 2u);
}

TEST(ContainerActions, NotModifiedIsSuccessAndOtherStatusesCarryTheMessage) {
  FakeEngine engine([](const std::string& line) {
    // The Docker API answers 304 to a stop when the container is already stopped. The caller
    // wanted it stopped, so this counts as success and is logged like one.
    if (line.find("/stop") != std::string::npos) return testing::FakeReply{"HTTP/1.1 304 Not Modified\r\n\r\n"};
    return testing::reply(404, R"({"message":"No such container: 0123456789ab"})", "Not Found");
  });
  DockerTerminator terminator(DockerEngine{DockerEngine::Kind::other, engine.socketPath()});
  ombrelith::testing::LogCapture log("docker", "terminator");
  EXPECT_TRUE(terminator.terminate(container(TerminationMode::quit)));
  EXPECT_EQ(log.count("Container 0123456789ab stopped"), 1u);
  // The text of the error is taken from the message field of the JSON body, not from the status
  // line.
  EXPECT_EQ(terminator.terminate(container(TerminationMode::forceQuit)),
            std::unexpected(DockerError::http(404, "No such container: 0123456789ab")));
  EXPECT_EQ(log.lines().size(), 1u);  // nothing logged on failure
}

TEST(ContainerActions, RefusesBeforeDiscoveringOrSending) {
  FakeEngine engine([](const std::string&) { return testing::reply(204, ""); });
  // The engine is present and would answer 204 to anything, so a refusal below can only come from
  // the check of the request itself.
  Discovery discovery{DockerEngine{DockerEngine::Kind::other, engine.socketPath()}, {}};
  DockerTerminator terminator(discovery.closure());
  DockerController controller(discovery.closure());
  // The first three are targets that are not containers. The rest are container ids that must not
  // reach a request path: one climbs to another path, one adds a query, one is a character over
  // the 128 allowed, and one is empty.
  const std::vector<ConfirmedTermination> refused{
      confirmed(TerminationTarget::app("org.example.App", {1234}), TerminationMode::quit),
      confirmed(TerminationTarget::process(1234), TerminationMode::forceQuit),
      confirmed(TerminationTarget::processGroup(1234), TerminationMode::quit),
      container(TerminationMode::quit, "../../images/create"),
      container(TerminationMode::forceQuit, "abc?signal=KILL"),
      container(TerminationMode::quit, std::string(129, 'a')),
      container(TerminationMode::quit, ""),
  };
  for (const auto& request : refused) {
    EXPECT_EQ(terminator.terminate(request), std::unexpected(DockerError::refused()));
    EXPECT_EQ(controller.restart(request), std::unexpected(DockerError::refused()));
  }
  // The check comes before the lookup, so a refused request costs neither a discovery nor a
  // connection.
  EXPECT_TRUE(discovery.given.empty());
  EXPECT_TRUE(engine.requests().empty());
}

TEST(ContainerActions, AGoneEngineIsNoEngine) {
  DockerTerminator terminator(discovery::fixed(std::nullopt));
  DockerController controller(discovery::fixed(std::nullopt));
  EXPECT_EQ(terminator.terminate(container(TerminationMode::quit)), std::unexpected(DockerError::noEngine()));
  EXPECT_EQ(controller.restart(container(TerminationMode::quit)), std::unexpected(DockerError::noEngine()));
}

TEST(ContainerActions, AShortIDIsLoggedWhole) {
  FakeEngine engine([](const std::string&) { return testing::reply(204, ""); });
  DockerTerminator terminator(DockerEngine{DockerEngine::Kind::other, engine.socketPath()});
  ombrelith::testing::LogCapture log("docker", "terminator");
  // The id has three characters, so cutting to twelve must leave it as it is. The container's name
  // is "web-1", which shows that the log line uses the id.
  ASSERT_TRUE(terminator.terminate(container(TerminationMode::forceQuit, "web")));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Container web killed"});
}

struct RecordingTerminator final : core::ProcessTerminator {
  std::vector<ConfirmedTermination> seen;
  std::expected<core::TerminationResult, core::TerminationError> terminate(
      const ConfirmedTermination& request) override {
    seen.push_back(request);
    // Process 1 is the one target it refuses; other requests get a result holding 42, which
    // differs from an empty result and so shows that the router passes it back.
    if (request.target == TerminationTarget::process(1)) return std::unexpected(core::TerminationError::refused);
    return core::TerminationResult{{42}, {}};
  }
};

// Implements both interfaces in one object, so the same recorder can serve the router and the
// restart adapter. Stopping fails with a timeout and restarting succeeds, which makes the two
// paths easy to tell apart.
struct RecordingContainers final : ContainerTerminator, ContainerRestarter {
  std::vector<ConfirmedTermination> terminated, restarted;
  std::expected<core::TerminationResult, DockerError> terminate(const ConfirmedTermination& request) override {
    terminated.push_back(request);
    return std::unexpected(DockerError::timedOut());
  }
  std::expected<void, DockerError> restart(const ConfirmedTermination& request) override {
    restarted.push_back(request);
    return {};
  }
};

TEST(ContainerActions, RoutingSendsContainersToTheEngineAndTheRestToProcesses) {
  RecordingContainers containers;
  RecordingTerminator processes;
  // The recorders are read after the calls, so the router has to work on these objects and not on
  // copies.
  ContainerRoutingTerminator routing(containers, processes);
  const auto app = confirmed(TerminationTarget::app("org.example.App", {42}), TerminationMode::quit);
  EXPECT_EQ(routing.terminate(app), (core::TerminationResult{{42}, {}}));
  EXPECT_EQ(routing.terminate(container(TerminationMode::quit)), std::unexpected(DockerError::timedOut()));
  // A process the other side refuses is a failure, not an empty success.
  const auto init = confirmed(TerminationTarget::process(1), TerminationMode::forceQuit);
  // The process side reports its own error type, and the router turns that refusal into the
  // DockerError its callers expect.
  EXPECT_EQ(routing.terminate(init), std::unexpected(DockerError::refused()));
  // The refused request was recorded too, so the refusal came from the process side and not from
  // the router.
  EXPECT_EQ(processes.seen, (std::vector<ConfirmedTermination>{app, init}));
  EXPECT_EQ(containers.terminated, std::vector<ConfirmedTermination>{container(TerminationMode::quit)});

  // Puts a restart behind the terminate interface: the success of restart, which has no value,
  // becomes an empty result, and the mode is handed on unchanged.
  ContainerRestartTerminator restart(containers);
  EXPECT_EQ(restart.terminate(container(TerminationMode::forceQuit)), core::TerminationResult{});
  EXPECT_EQ(containers.restarted, std::vector<ConfirmedTermination>{container(TerminationMode::forceQuit)});
}

}  // namespace container_actions_tests
}  // namespace ombrelith::docker
