#pragma once

// Stopping, killing and restarting containers the user confirmed, and the
// routing that sends container targets here and every other target to the
// process terminator. Each action finds the engine afresh after its target
// and id checks and posts one request; nothing is retried.
//
// An engine action can fail in more ways than the process terminator's one
// refusal, so the container side answers std::expected with the DockerError,
// and the routing carries a process refusal over as its Refused case.

#include <expected>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Records/Stores.h"
#include "Core/Records/Termination.h"
#include "Docker/DockerEngine.h"
#include "Docker/DockerError.h"

namespace ombrelith::docker {

// Carries out a confirmed stop or kill (or a restart, through
// ContainerRestartTerminator) of a container.
class ContainerTerminator {
 public:
  virtual ~ContainerTerminator() = default;
  virtual std::expected<core::TerminationResult, DockerError> terminate(const core::ConfirmedTermination& request) = 0;
  // The same with the starts of the listed processes as the user saw them;
  // containers have none, so by default the starts are not needed.
  virtual std::expected<core::TerminationResult, DockerError> terminateListed(const core::ConfirmedTermination& request,
                                                                              const core::ListedStarts& listed) {
    (void)listed;
    return terminate(request);
  }
};

class ContainerRestarter {
 public:
  virtual ~ContainerRestarter() = default;
  virtual std::expected<void, DockerError> restart(const core::ConfirmedTermination& request) = 0;
};

// Posts one path to the engine; 2xx and 304 (already in that state) are
// success, any other status the engine's message.
std::expected<void, DockerError> postCommand(const std::string& path, const std::optional<DockerEngine>& engine,
                                             Deadline deadline);

// Quit stops the container (the engine kills it after the grace period),
// force quit kills it.
class DockerTerminator final : public ContainerTerminator {
 public:
  // Seconds the engine waits for a container to stop before killing it.
  static constexpr int stopGraceSeconds = 10;

  explicit DockerTerminator(DiscoverEngine discover) : discover_(std::move(discover)) {}
  explicit DockerTerminator(DockerEngine engine) : discover_(discovery::fixed(std::move(engine))) {}

  // Both lists of the result are empty: a container has no process ids here.
  std::expected<core::TerminationResult, DockerError> terminate(const core::ConfirmedTermination& request) override;

 private:
  DiscoverEngine discover_;
};

// Quit restarts after the grace period, force quit at once.
class DockerController final : public ContainerRestarter {
 public:
  explicit DockerController(DiscoverEngine discover) : discover_(std::move(discover)) {}
  explicit DockerController(DockerEngine engine) : discover_(discovery::fixed(std::move(engine))) {}

  std::expected<void, DockerError> restart(const core::ConfirmedTermination& request) override;

 private:
  DiscoverEngine discover_;
};

// Lets a confirmed restart travel through the terminate flow.
class ContainerRestartTerminator final : public ContainerTerminator {
 public:
  explicit ContainerRestartTerminator(ContainerRestarter& restarter) : restarter_(restarter) {}
  std::expected<core::TerminationResult, DockerError> terminate(const core::ConfirmedTermination& request) override;

 private:
  ContainerRestarter& restarter_;
};

// Container targets go to `containers`, apps, processes and process groups
// to `everythingElse`; the answer comes back unchanged, a refusal of
// `everythingElse` as DockerError's Refused.
class ContainerRoutingTerminator final : public ContainerTerminator {
 public:
  ContainerRoutingTerminator(ContainerTerminator& containers, core::ProcessTerminator& everythingElse)
      : containers_(containers), everythingElse_(everythingElse) {}
  std::expected<core::TerminationResult, DockerError> terminate(const core::ConfirmedTermination& request) override;
  std::expected<core::TerminationResult, DockerError> terminateListed(const core::ConfirmedTermination& request,
                                                                      const core::ListedStarts& listed) override;

 private:
  ContainerTerminator& containers_;
  core::ProcessTerminator& everythingElse_;
};

}  // namespace ombrelith::docker
