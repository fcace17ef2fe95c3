#pragma once

// The coding-agent sessions the current user runs: each with its project,
// folder, host app, start, process count, CPU share since this instance's
// previous call, memory, busiest children and the targets that stop it.
// Each instance keeps its own CPU baseline, so two users need two instances.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Developer/AgentDetection.h"
#include "Core/Developer/AgentSource.h"
#include "Core/Foundation/Date.h"
#include "Projects/ProcessLookup.h"
#include "Projects/ProjectDetection.h"

namespace ombrelith::projects {

class LiveAgentSource final : public core::AgentSource {
 public:
  struct Environment {
    uid_t user = 0;             // the app's real user
    std::int32_t ownGroup = 0;  // the app's process group
    double cores = 1;           // active processors, at least 1
    std::string home;
    ProjectDetection::Exists exists;
    // A clock that stops while the machine sleeps, and the wall clock.
    std::function<core::Duration()> awake;
    std::function<core::Date()> wall;
    static Environment live();
  };

  LiveAgentSource() : LiveAgentSource(ProcessInspector::live(), Environment::live()) {}
  LiveAgentSource(ProcessInspector inspector, Environment environment);

  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessions() override;
  // The same answer. Whether any process can be an agent's root is judged
  // from the names `recent` shows for its processes, and from the stat files
  // of the others only; the whole table is read only when one can. A process
  // that took an agent's name after the snapshot's process pass, under a pid
  // the pass saw, waits for the next call.
  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessionsAmong(
      const core::Snapshot& recent) override;

  // The group when the root leads a group the dev-group rule accepts, plus
  // every descendant outside it; otherwise every process alone.
  std::vector<core::TerminationTarget> stopTargets(const core::AgentDetection::Entry& root,
                                                   const std::vector<core::AgentDetection::Entry>& processes) const;

  // The user's processes as agent detection reads them; arguments only for
  // JavaScript runtimes, the only ones whose arguments detection reads.
  static std::vector<core::AgentDetection::Entry> processTable(const ProcessInspector& inspector, uid_t user);
  // The project a folder belongs to: a worktree below ".claude/worktrees/"
  // counts as its main checkout; else the marked folder's name, else the
  // folder's own name.
  static std::string projectName(std::string_view directory, std::string_view home,
                                 const ProjectDetection::Exists& exists);

 private:
  struct CPUReading {
    std::uint64_t started = 0;  // start ticks: a reused pid gets another
    core::Duration cpu{};
  };
  struct Reading {
    core::Duration at{};
    core::Date wall;
    std::unordered_map<std::int32_t, CPUReading> cpu;
  };

  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessionsAfter(const core::Snapshot* recent);

  ProcessInspector inspector_;  // held by value: cheap, and never dangling
  Environment environment_;
  std::mutex mutex_;
  std::optional<Reading> previous_;
};

}  // namespace ombrelith::projects
