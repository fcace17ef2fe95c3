#pragma once

// The containers of the local engine, running or not, each running one with
// its CPU and memory figures, and the engine's disk use. Every call finds the
// engine afresh.
//
// Calls block their thread until the engine has answered and may overlap on
// several threads: each request is a connection of its own, and the one
// piece of state (the CPU samples of the previous listing) is read once and
// replaced once per listing under a lock.

#include <cstddef>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Docker/Container.h"
#include "Docker/DiskUsage.h"
#include "Docker/DockerEngine.h"
#include "Docker/DockerError.h"
#include "Docker/EnginePayloads.h"

namespace ombrelith::docker {

class ContainerSource {
 public:
  virtual ~ContainerSource() = default;
  // Every container in the engine's order. Any failure means the engine was
  // found but does not answer as expected (or, NoEngine, was not found).
  virtual std::expected<std::vector<Container>, EngineError> containers() = 0;
  // The engine discovery finds now; nothing is sent to it.
  virtual std::optional<DockerEngine> engine() = 0;
};

// How long each request of the live source may take, discovery included.
struct ContainerSourceTimeouts {
  core::Duration list = std::chrono::seconds(2);
  core::Duration stats = std::chrono::seconds(2);  // each container's
  core::Duration diskUsage = std::chrono::seconds(60);
};

class DockerContainerSource final : public ContainerSource, public DockerDiskSource {
 public:
  using Timeouts = ContainerSourceTimeouts;
  // Statistics requests in flight at once.
  static constexpr std::size_t maxStatsInFlight = 8;

  explicit DockerContainerSource(DiscoverEngine discover, Timeouts timeouts = {})
      : discover_(std::move(discover)), timeouts_(timeouts) {}
  explicit DockerContainerSource(DockerEngine engine, Timeouts timeouts = {})
      : discover_(discovery::fixed(std::move(engine))), timeouts_(timeouts) {}

  std::expected<std::vector<Container>, EngineError> containers() override;
  std::optional<DockerEngine> engine() override;
  std::expected<DockerDiskUsage, EngineError> diskUsage() override;

  // The statistics of the given running containers, at most eight requests
  // at once: an entry for each container whose statistics arrived and
  // decoded. An id that fails the id check is never asked for. A container
  // with a remembered sample is asked for one reading only.
  static std::map<std::string, ContainerStatsPayload> stats(const std::vector<std::string>& ids,
                                                            const std::map<std::string, stats::CPUSample>& previous,
                                                            const std::string& socketPath,
                                                            core::Duration timeout = Timeouts{}.stats);

 private:
  DiscoverEngine discover_;
  Timeouts timeouts_;
  std::mutex mutex_;
  std::map<std::string, stats::CPUSample> previous_;
};

}  // namespace ombrelith::docker
