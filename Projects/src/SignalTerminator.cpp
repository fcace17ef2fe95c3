#include "Projects/SignalTerminator.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "Core/Foundation/Log.h"
#include "Platform/ProcessHandle.h"

namespace ombrelith::projects {

namespace {

std::shared_ptr<spdlog::logger> terminatorLog() { return core::logger("projects", "terminator"); }

// The listed processes, each opened once, whatever its duplicates.
class TerminationHandles {
 public:
  TerminationHandles(const std::vector<std::int32_t>& pids, const SignalTerminator::ListedStarts& listed,
                     core::Date confirmedAt, const ProcessInspector& inspector) {
    for (auto pid : pids) {
      if (handles_.contains(pid)) continue;
      auto start = listed.find(pid);
      auto handle = platform::ProcessHandle::open(
          pid, start == listed.end() ? std::nullopt : std::optional<std::uint64_t>(start->second), inspector.roots());
      if (handle && start == listed.end()) {
        // Without the listed start, a process that began after the
        // confirmation cannot be the one the user confirmed.
        auto identity = inspector.platform().identity(pid);
        if (!identity || identity->startTicks != handle->startTicks() || identity->startedAt > confirmedAt) {
          handle = std::unexpected(platform::ProcessHandle::Failure{platform::ProcessHandle::OpenError::reused, 0});
        }
      }
      if (!handle && handle.error().kind == platform::ProcessHandle::OpenError::reused) {
        skipped_.push_back(pid);
        terminatorLog()->info("PID {} names another process than the one confirmed; not signalling it", pid);
      }
      handles_.emplace(pid, handle ? std::optional<platform::ProcessHandle>(std::move(*handle)) : std::nullopt);
    }
  }

  // Alive: opened, and not exited yet (a zombie has exited).
  bool isAlive(std::int32_t pid) const {
    auto found = handles_.find(pid);
    return found != handles_.end() && found->second && !found->second->hasExited();
  }
  bool anyAlive(const std::vector<std::int32_t>& pids) const {
    for (auto pid : pids)
      if (isAlive(pid)) return true;
    return false;
  }
  // 0 when sent to every live one; else the last failure's errno. A process
  // that is gone or was skipped counts as a failure to deliver (ESRCH).
  int send(int signal, const std::vector<std::int32_t>& pids) const {
    int failure = 0;
    for (auto pid : pids) {
      auto found = handles_.find(pid);
      if (found == handles_.end() || !found->second) {
        failure = ESRCH;
        continue;
      }
      if (int error = found->second->signal(signal); error != 0) failure = error;
    }
    return failure;
  }
  void killAlive(const std::vector<std::int32_t>& pids) const {
    for (auto pid : pids)
      if (isAlive(pid)) (void)handles_.at(pid)->signal(SIGKILL);
  }
  const std::vector<std::int32_t>& skipped() const { return skipped_; }

 private:
  std::map<std::int32_t, std::optional<platform::ProcessHandle>> handles_;
  std::vector<std::int32_t> skipped_;
};

void logSignalFailure(int signal, int error) {
  if (error != 0) terminatorLog()->info("Signal {} failed: {}", signal, std::strerror(error));
}

}  // namespace

SignalTerminator::SignalTerminator(Timing timing, ProcessInspector inspector)
    : timing_(timing), inspector_(std::move(inspector)) {}

std::expected<SignalTerminator::Outcome, TerminationError> SignalTerminator::run(
    const core::ConfirmedTermination& request, const ListedStarts& listed) {
  const std::int32_t ownPID = ::getpid();
  const bool force = request.mode == core::TerminationMode::forceQuit;
  const int firstSignal = force ? SIGKILL : SIGTERM;

  std::vector<std::int32_t> pids;
  std::optional<std::int32_t> group;
  if (const auto* app = std::get_if<core::TerminationTarget::App>(&request.target.value)) {
    for (auto pid : app->pids)
      if (pid > 1 && pid != ownPID) pids.push_back(pid);
    if (app->id.starts_with("system") || pids.empty()) return std::unexpected(TerminationError::refused);
  } else if (const auto* process = std::get_if<core::TerminationTarget::Process>(&request.target.value)) {
    if (process->pid <= 1 || process->pid == ownPID) return std::unexpected(TerminationError::refused);
    pids = {process->pid};
  } else if (const auto* processGroup = std::get_if<core::TerminationTarget::ProcessGroup>(&request.target.value)) {
    if (processGroup->group <= 1 || processGroup->group == ::getpgrp())
      return std::unexpected(TerminationError::refused);
    group = processGroup->group;
    // The members as they were before any signal; the checks and the
    // outcome are about them.
    for (auto pid : inspector_.pids(*group))
      if (pid != ownPID) pids.push_back(pid);
  } else {
    return std::unexpected(TerminationError::refused);
  }

  std::vector<std::int32_t> opened = pids;
  if (group) opened.push_back(*group);
  TerminationHandles handles(opened, listed, request.confirmedAt, inspector_);

  // The group is signalled as a whole only while its leader is the very
  // process listed: then its id cannot have been handed to another group.
  // Otherwise each listed member gets the signal through its own handle.
  auto sendAll = [&](int signal) -> int {
    if (group && handles.isAlive(*group)) {
      if (::killpg(*group, signal) == 0) return 0;
      return errno;
    }
    return handles.send(signal, pids);
  };

  auto waitFor = [&](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && handles.anyAlive(pids))
      std::this_thread::sleep_for(timing_.checkInterval);
  };

  Outcome outcome;
  if (!pids.empty()) {
    logSignalFailure(firstSignal, sendAll(firstSignal));
    waitFor(force ? timing_.killWait : timing_.gracePeriod);
    if (!force && handles.anyAlive(pids)) {
      // Only the processes still alive, each through its own handle: a pid
      // that ended during the wait is never signalled again.
      if (group && handles.isAlive(*group))
        (void)::killpg(*group, SIGKILL);
      else
        handles.killAlive(pids);
      std::this_thread::sleep_for(timing_.afterEscalation);
    }
  }
  for (auto pid : pids) (handles.isAlive(pid) ? outcome.result.survivors : outcome.result.terminated).push_back(pid);
  for (auto pid : handles.skipped())
    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) outcome.skipped.push_back(pid);
  return outcome;
}

std::expected<core::TerminationResult, TerminationError> SignalTerminator::terminate(
    const core::ConfirmedTermination& request) {
  auto outcome = run(request);
  if (!outcome) return std::unexpected(outcome.error());
  return outcome->result;
}

std::expected<core::TerminationResult, TerminationError> SignalTerminator::terminateListed(
    const core::ConfirmedTermination& request, const core::ListedStarts& listed) {
  auto outcome = run(request, ListedStarts(listed.begin(), listed.end()));
  if (!outcome) return std::unexpected(outcome.error());
  return outcome->result;
}

}  // namespace ombrelith::projects
