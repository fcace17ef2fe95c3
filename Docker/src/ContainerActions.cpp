/*
 * Carries out stop, kill and restart requests on containers through the engine's HTTP interface. A
 * request's target first yields a checked id, the id goes into a path, and the path is posted
 * under one deadline. The routing terminator sits in front of this: container targets go to one
 * terminator and other targets to a second one, whose failures come back as a refusal.
 */
#include "Docker/ContainerActions.h"

#include <chrono>

#include "Core/Foundation/Log.h"
#include "Docker/EnginePayloads.h"
#include "Docker/UnixSocketHTTPClient.h"

namespace ombrelith::docker {

namespace {

// The id of a container target that may go into a path, or Refused.
std::expected<std::string, DockerError> targetID(const core::ConfirmedTermination& request) {
  // Null when the target is of another kind; callers then return before looking for an engine.
  const auto* container = std::get_if<core::TerminationTarget::Container>(&request.target.value);
  if (!container) return std::unexpected(DockerError::refused());
  return checkedContainerID(container->id);
}

// The checked ids are ASCII, so 12 bytes are 12 characters.
std::string shortID(const std::string& id) { return id.substr(0, 12); }

std::expected<void, DockerError> post(const DiscoverEngine& discover, const std::string& path, core::Duration timeout) {
  // The deadline is set before discovery, so time spent finding the engine is taken from the
  // exchange: of 2 seconds, 0.5 spent on discovery leaves 1.5.
  const Deadline deadline = deadlineAfter(timeout);
  return postCommand(path, discover(deadline), deadline);
}

}  // namespace

std::expected<void, DockerError> postCommand(const std::string& path, const std::optional<DockerEngine>& engine,
                                             Deadline deadline) {
  if (!engine) return std::unexpected(DockerError::noEngine());
  auto reply = UnixSocketHTTPClient(engine->socketPath).send("POST", path, deadline);
  if (!reply) return std::unexpected(reply.error());
  // The engine answers 304 when a container is already in the wanted state, such as a stop of a
  // stopped one. This test must come before successBody, which turns any status outside 2xx into
  // an error.
  if (reply->status == 304) return {};
  if (auto body = reply->successBody(); !body) return std::unexpected(body.error());
  return {};
}

std::expected<core::TerminationResult, DockerError> DockerTerminator::terminate(
    const core::ConfirmedTermination& request) {
  auto id = targetID(request);
  if (!id) return std::unexpected(id.error());
  const bool kill = request.mode == core::TerminationMode::forceQuit;
  const std::string path =
      kill ? "/containers/" + *id + "/kill" : "/containers/" + *id + "/stop?t=" + std::to_string(stopGraceSeconds);
  // The reply to a stop may take the whole grace period, so the deadline is that period plus 5
  // seconds. A kill has no grace period and gets 2 seconds.
  const core::Duration timeout = kill ? std::chrono::seconds(2) : std::chrono::seconds(stopGraceSeconds + 5);
  if (auto posted = post(discover_, path, timeout); !posted) return std::unexpected(posted.error());
  core::logger("docker", "terminator")->info("Container {} {}", shortID(*id), kill ? "killed" : "stopped");
  return core::TerminationResult{};
}

std::expected<void, DockerError> DockerController::restart(const core::ConfirmedTermination& request) {
  auto id = targetID(request);
  if (!id) return std::unexpected(id.error());
  // A forced restart sends t=0 and has 5 seconds in all; otherwise the grace period is sent and 5
  // seconds are added to it.
  const int wait = request.mode == core::TerminationMode::forceQuit ? 0 : DockerTerminator::stopGraceSeconds;
  const std::string path = "/containers/" + *id + "/restart?t=" + std::to_string(wait);
  if (auto posted = post(discover_, path, std::chrono::seconds(wait + 5)); !posted)
    return std::unexpected(posted.error());
  core::logger("docker", "controller")->info("Container {} restarted", shortID(*id));
  return {};
}

std::expected<core::TerminationResult, DockerError> ContainerRestartTerminator::terminate(
    const core::ConfirmedTermination& request) {
  // The request is passed on unchanged, mode included, so a forced restart can still be told from
  // a normal one.
  if (auto restarted = restarter_.restart(request); !restarted) return std::unexpected(restarted.error());
  return core::TerminationResult{};
}

std::expected<core::TerminationResult, DockerError> ContainerRoutingTerminator::terminate(
    const core::ConfirmedTermination& request) {
  if (std::holds_alternative<core::TerminationTarget::Container>(request.target.value))
    return containers_.terminate(request);
  auto answer = everythingElse_.terminate(request);
  if (!answer) return std::unexpected(DockerError::refused());  // refused is the process side's only error
  return *answer;
}

std::expected<core::TerminationResult, DockerError> ContainerRoutingTerminator::terminateListed(
    const core::ConfirmedTermination& request, const core::ListedStarts& listed) {
  // The listed starts are not passed on for a container, which is found by its id alone.
  if (std::holds_alternative<core::TerminationTarget::Container>(request.target.value))
    return containers_.terminate(request);
  auto answer = everythingElse_.terminateListed(request, listed);
  if (!answer) return std::unexpected(DockerError::refused());
  return *answer;
}

}  // namespace ombrelith::docker
