#pragma once

// Every provider of the coding-agent sessions running now: the live agent
// source and the simulated one. A failure reads as no sessions to the
// recorder.

#include <expected>
#include <vector>

#include "Core/Developer/AgentSession.h"
#include "Core/Records/SamplingError.h"

namespace ombrelith::core {

struct Snapshot;

class AgentSource {
 public:
  virtual ~AgentSource() = default;

  // Blocks until the source answers; run on the source's executor.
  virtual std::expected<std::vector<AgentSession>, SamplingError> sessions() = 0;
  // The same, given the snapshot just taken, whose processes a source may
  // use to skip reads of its own; one that has no use for it answers as
  // sessions() does.
  virtual std::expected<std::vector<AgentSession>, SamplingError> sessionsAmong(const Snapshot& recent) {
    (void)recent;
    return sessions();
  }
};

}  // namespace ombrelith::core
