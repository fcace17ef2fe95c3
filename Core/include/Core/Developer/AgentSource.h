#pragma once

// Every provider of the coding-agent sessions running now: the live agent
// source and the simulated one. A failure reads as no sessions to the
// recorder.

#include <expected>
#include <vector>

#include "Core/Developer/AgentSession.h"
#include "Core/Records/SamplingError.h"

namespace ombrelith::core {

class AgentSource {
 public:
  virtual ~AgentSource() = default;

  // Blocks until the source answers; run on the source's executor.
  virtual std::expected<std::vector<AgentSession>, SamplingError> sessions() = 0;
};

}  // namespace ombrelith::core
