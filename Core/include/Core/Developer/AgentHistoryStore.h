#pragma once

// Where agent usage rows are kept: the history database, or the simulated
// history of the demonstration mode.

#include <expected>
#include <vector>

#include "Core/Developer/AgentUsage.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class AgentHistoryStore {
 public:
  virtual ~AgentHistoryStore() = default;

  // Stores every row; a row with the start, agent and project of a stored
  // row replaces it. An empty list stores nothing.
  virtual std::expected<void, StoreError> saveAgentUsage(const std::vector<AgentUsage>& rows) = 0;

  // Stores every row; a row with the start, agent and project of a stored
  // row is combined with it by AgentUsage::merging. For rows counted without
  // knowing the stored ones.
  virtual std::expected<void, StoreError> mergeAgentUsage(const std::vector<AgentUsage>& rows) = 0;

  // The rows whose start is at or after `from` and before `to`, by start,
  // then agent, then project.
  virtual std::expected<std::vector<AgentUsage>, StoreError> agentUsage(Date from, Date to) = 0;
};

}  // namespace ombrelith::core
