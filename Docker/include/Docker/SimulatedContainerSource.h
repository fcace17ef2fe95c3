#pragma once

// The container engine of the demonstration mode: six demo containers that
// stop, kill and restart change in place, and fixed disk figures, without
// touching any socket. One object answers as container source, terminator,
// restarter and disk source. Calls run one at a time.

#include <expected>
#include <mutex>
#include <optional>
#include <vector>

#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Docker/DiskUsage.h"

namespace ombrelith::docker {

class SimulatedContainerSource final : public ContainerSource,
                                       public ContainerTerminator,
                                       public ContainerRestarter,
                                       public DockerDiskSource {
 public:
  static constexpr std::string_view socketPath = "/simulated/docker.sock";

  // The shared demo list, built once on first use.
  static const std::vector<Container>& demoContainers();
  // The fixed disk use, whatever happens to the containers.
  static const DockerDiskUsage& demoDiskUsage();

  // Absent kind: the simulated computer has no engine.
  SimulatedContainerSource(std::vector<Container> list, std::optional<DockerEngine::Kind> engineKind);

  std::expected<std::vector<Container>, EngineError> containers() override;
  std::optional<DockerEngine> engine() override;
  std::expected<core::TerminationResult, DockerError> terminate(const core::ConfirmedTermination& request) override;
  std::expected<void, DockerError> restart(const core::ConfirmedTermination& request) override;
  std::expected<DockerDiskUsage, EngineError> diskUsage() override;

  // Every stop, kill and restart that found its container, in order.
  std::vector<core::ConfirmedTermination> requests() const;
  void setRequests(std::vector<core::ConfirmedTermination> requests);

 private:
  // The entry the request aims at, or nothing (refused).
  std::optional<std::size_t> find(const core::ConfirmedTermination& request) const;

  mutable std::mutex mutex_;
  std::vector<Container> list_;
  std::optional<DockerEngine::Kind> engineKind_;
  std::vector<core::ConfirmedTermination> requests_;
};

}  // namespace ombrelith::docker
