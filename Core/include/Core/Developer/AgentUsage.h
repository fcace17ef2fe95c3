#pragma once

// How long each coding agent worked on each project, per quarter-hour of
// Unix time (a whole multiple of 900 seconds since 1970), counted per minute,
// and the accumulator that builds the rows of the current quarter from the
// running sessions, minute by minute.
//
// The agent recorder, once per snapshot whose minute is new:
//   1. the first time only, loads the stored rows of the current quarter and
//      passes them to seed(), or calls seedFailed() when the load fails;
//   2. passes the running sessions (none when the source fails) to add();
//   3. saves a non-empty result with AgentHistoryStore::mergeAgentUsage when
//      savesByMerging() holds, else with AgentHistoryStore::saveAgentUsage.
// Merging keeps the stored counts where they are larger, so a quarter whose
// stored rows could not be read (or that the clock moved back into) never
// loses the minutes recorded before.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Developer/AgentSession.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One quarter-hour of one agent on one project; stored under (start, agent,
// project).
struct AgentUsage {
  Date start;  // the quarter's start
  std::string agent;
  std::string project;           // empty for sessions without a project
  std::int64_t minutes = 0;      // counted minutes with the agent running (at most 15 when counted once)
  double cpuTotal = 0;           // summed CPU percent over the counted minutes
  std::uint64_t peakMemory = 0;  // the most memory the sessions held together in one minute

  // cpuTotal / minutes; 0 without minutes.
  double averageCPU() const { return minutes > 0 ? cpuTotal / static_cast<double>(minutes) : 0; }

  // The row a merging save keeps for a stored and a new row of the same
  // quarter, agent and project: the larger of each count.
  static AgentUsage merging(const AgentUsage& stored, const AgentUsage& fresh);

  friend bool operator==(const AgentUsage&, const AgentUsage&) = default;
};
OMBRELITH_RECORD(AgentUsage, start, agent, project, minutes, cpuTotal, peakMemory);

OMBRELITH_JSON_CODING(AgentUsage);

class AgentUsageAccumulator {
 public:
  AgentUsageAccumulator() = default;

  // The start of the minute and of the quarter-hour of Unix time that hold a
  // date.
  static Date minuteOf(Date date);
  static Date quarterOf(Date date);

  // Whether the date's minute is not the last counted one. False for a date
  // that is not finite: it can never be counted.
  bool isNewMinute(Date date) const;

  // Makes the date's quarter the current one, holding the given rows of that
  // quarter (the last of rows with the same agent and project wins). Here
  // and below, a date that is not finite changes nothing.
  void seed(const std::vector<AgentUsage>& rows, Date at);
  // The stored rows of the date's quarter could not be read: it starts empty,
  // and its rows are saved by merging.
  void seedFailed(Date at);

  // Counts the date's minute once and returns every row of the current
  // quarter so far, by agent and then project; empty when the minute was
  // already counted or no session runs.
  std::vector<AgentUsage> add(const std::vector<AgentSession>& sessions, Date at);

  // Whether the current quarter's rows must be merged with the stored ones
  // rather than replace them: its stored rows were never read.
  bool savesByMerging() const { return merging_; }

 private:
  std::optional<Date> quarter_;
  std::optional<Date> lastMinute_;
  std::map<std::pair<std::string, std::string>, AgentUsage> rows_;  // by agent, then project
  bool merging_ = true;                                             // nothing is known of the stored rows until a seed
};

}  // namespace ombrelith::core
