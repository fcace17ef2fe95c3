#pragma once

// A running coding-agent session as the rest of the system sees it: the root
// process of the agent with everything it started, summed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Termination.h"

namespace ombrelith::core {

struct AgentSession {
  std::int32_t pid = 0;                        // the root process; also the session's identity
  std::string agent;                           // "Claude Code", "Codex"…
  std::optional<std::string> project;          // the project the agent works in, when known
  std::optional<std::string> directory;        // its working folder, when known
  std::optional<std::string> host;             // the terminal or editor it runs in
  Date startedAt;                              // when the root process started
  std::int64_t processCount = 0;               // the root and its descendants
  double cpuPercent = 0;                       // all processes together; every core together makes 100
  std::uint64_t memoryBytes = 0;               // all processes together
  std::vector<std::string> busiestChildren;    // busiest descendants first
  std::vector<TerminationTarget> stopTargets;  // what to end to stop the session

  std::int32_t id() const { return pid; }

  friend bool operator==(const AgentSession&, const AgentSession&) = default;
};
OMBRELITH_RECORD(AgentSession, pid, agent, project, directory, host, startedAt, processCount, cpuPercent, memoryBytes,
                 busiestChildren, stopTargets);

OMBRELITH_JSON_CODING(AgentSession);

}  // namespace ombrelith::core
