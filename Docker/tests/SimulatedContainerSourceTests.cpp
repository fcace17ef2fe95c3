/*
 * Exercises a container source held in memory: it is seeded with a list, terminate and restart
 * edit that list in place, and accepted requests are recorded in order. The tests pick entries by
 * index, so they depend on the order of the demo list: 1 is stopped and then killed, 4 is
 * restarted. Failures are compared as whole std::expected values, which pins the error as well as
 * the fact of failing.
 */
#include <gtest/gtest.h>

#include "Docker/SimulatedContainerSource.h"

namespace ombrelith::docker {
namespace simulated_container_source_tests {

using core::ConfirmedTermination;
using core::TerminationMode;
using core::TerminationTarget;

// The date is fixed, so the same container and mode build the same value on each call and can be
// compared with what the source recorded.
ConfirmedTermination request(const Container& c, TerminationMode mode) {
  return {c.terminationTarget(), mode, core::dateFromReference(1000)};
}

TEST(SimulatedContainerSource, DemoContainers) {
  const auto& demo = SimulatedContainerSource::demoContainers();
  // Stops the test here on a wrong size, because the indices below reach up to 5.
  ASSERT_EQ(demo.size(), 6u);
  // 38 hex digits padded with 26 zeros give 64 characters, the length of a full Docker container
  // id.
  EXPECT_EQ(demo[0].id, "73746f726566726f6e742d7765622d64622d31" + std::string(26, '0'));
  EXPECT_EQ(demo[0].workingDirectory, "/home/demo/code/storefront-web");
  EXPECT_EQ(demo[4].memoryLimitBytes, std::nullopt);
  EXPECT_EQ(demo[5].composeProject, std::nullopt);
  // 8 GiB, that is 8 × 1024 × 1024 × 1024 bytes.
  EXPECT_EQ(demo[5].memoryLimitBytes, 8'589'934'592u);
}

TEST(SimulatedContainerSource, StopKillAndRestartChangeTheListInPlace) {
  SimulatedContainerSource source(SimulatedContainerSource::demoContainers(), DockerEngine::Kind::dockerDesktop);
  const auto demo = SimulatedContainerSource::demoContainers();
  const auto redis = demo[1];
  const auto worker = demo[4];

  ASSERT_TRUE(source.terminate(request(redis, TerminationMode::quit)));
  // This is a copy of the list, so it has to be fetched again after each change to the source.
  auto list = *source.containers();
  EXPECT_EQ(list[1].state, Container::State::exited);
  EXPECT_EQ(list[1].status, "Exited (0) Less than a second ago");
  EXPECT_EQ(list[1].cpuPercent, std::nullopt);
  EXPECT_EQ(list[1].memoryUsedBytes, std::nullopt);
  // Stopping clears the usage figures but leaves the configured limit.
  EXPECT_EQ(list[1].memoryLimitBytes, 8'589'934'592u);

  // Killing a container that has already exited is accepted and rewrites its status; 137 is 128
  // plus 9, the number of SIGKILL.
  ASSERT_TRUE(source.terminate(request(redis, TerminationMode::forceQuit)));
  EXPECT_EQ((*source.containers())[1].status, "Exited (137) Less than a second ago");

  ASSERT_TRUE(source.restart(request(worker, TerminationMode::quit)));
  list = *source.containers();
  EXPECT_EQ(list[4].state, Container::State::running);
  EXPECT_EQ(list[4].status, "Up Less than a second");
  EXPECT_EQ(list[4].cpuPercent, std::nullopt);

  EXPECT_EQ(source.requests(), (std::vector<ConfirmedTermination>{request(redis, TerminationMode::quit),
                                                                  request(redis, TerminationMode::forceQuit),
                                                                  request(worker, TerminationMode::quit)}));
  // Another source starts from the untouched demo list.
  SimulatedContainerSource fresh(SimulatedContainerSource::demoContainers(), DockerEngine::Kind::dockerDesktop);
  EXPECT_EQ(*fresh.containers(), demo);
  EXPECT_EQ(source.diskUsage(), SimulatedContainerSource::demoDiskUsage());
}

TEST(SimulatedContainerSource, RefusesWhatIsNotOneOfItsContainers) {
  SimulatedContainerSource source(SimulatedContainerSource::demoContainers(), DockerEngine::Kind::dockerDesktop);
  const ConfirmedTermination unknown{TerminationTarget::container("feed", "minio"), TerminationMode::quit, {}};
  const ConfirmedTermination app{TerminationTarget::app("org.example.App", {1}), TerminationMode::quit, {}};
  EXPECT_EQ(source.terminate(unknown), std::unexpected(DockerError::refused()));
  EXPECT_EQ(source.restart(app), std::unexpected(DockerError::refused()));
  // A refused request leaves no trace: it is not recorded, and the list below is unchanged.
  EXPECT_TRUE(source.requests().empty());
  EXPECT_EQ(*source.containers(), SimulatedContainerSource::demoContainers());
}

TEST(SimulatedContainerSource, WithoutAnEngine) {
  SimulatedContainerSource source(SimulatedContainerSource::demoContainers(), std::nullopt);
  EXPECT_EQ(source.engine(), std::nullopt);
  // The source was given containers, yet without an engine it answers with the error and not with
  // the list.
  EXPECT_EQ(source.containers(), std::unexpected(EngineError(DockerError::noEngine())));
  EXPECT_EQ(source.diskUsage(), std::unexpected(EngineError(DockerError::noEngine())));
  SimulatedContainerSource present({}, DockerEngine::Kind::dockerDesktop);
  EXPECT_EQ(present.engine(), (DockerEngine{DockerEngine::Kind::dockerDesktop, "/simulated/docker.sock"}));
  // Disk usage comes back although this source was given no containers, so it does not depend on
  // the list.
  const auto usage = *present.diskUsage();
  EXPECT_EQ(usage.totalBytes(), 23'710'000'000u);
  EXPECT_EQ(usage.projects.front().project, "storefront");
}

}  // namespace simulated_container_source_tests
}  // namespace ombrelith::docker
