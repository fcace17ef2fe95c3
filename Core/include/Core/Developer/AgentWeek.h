#pragma once

// Summaries of stored agent usage rows, typically those of the last seven
// days: the time per agent and project, the agent time of each day, and the
// unbroken stretches in which one agent worked on one project.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Developer/AgentUsage.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/Record.h"
#include "Core/Reports/DayTotal.h"

namespace ombrelith::core {

class LocalCalendar;

struct AgentWeek {
  AgentWeek() = delete;

  // The time one agent spent on one project over the given rows.
  struct Total {
    std::string agent;
    std::string project;  // empty for work without a project
    std::int64_t minutes = 0;
    double cpuTotal = 0;
    std::uint64_t peakMemory = 0;  // the largest of one row, not a sum
    std::int64_t days = 0;         // distinct calendar days the rows start on

    // The agent, U+001F, the project.
    std::string id() const { return agent + '\x1f' + project; }
    double averageCPU() const { return minutes > 0 ? cpuTotal / static_cast<double>(minutes) : 0; }

    friend bool operator==(const Total&, const Total&) = default;
  };

  // Quarter-hours that follow each other directly, of one agent on one
  // project.
  struct Stretch {
    std::string agent;
    std::string project;
    Date start;  // the start of the first quarter
    Date end;    // the end of the last quarter
    std::int64_t minutes = 0;

    friend bool operator==(const Stretch&, const Stretch&) = default;
  };

  // One total per agent and project, most minutes first, then by agent and
  // project.
  static std::vector<Total> totals(const std::vector<AgentUsage>& rows, const LocalCalendar& calendar);

  // The agent time inside each interval, in the intervals' order. Each
  // quarter counts once, whatever the agents and projects in it, and at most
  // 15 minutes.
  static std::vector<DayTotal> byDay(const std::vector<AgentUsage>& rows, const std::vector<DateInterval>& days);

  // The stretches of every agent and project, by start and then agent.
  static std::vector<Stretch> stretches(const std::vector<AgentUsage>& rows);

  // Rows whose start is no real instant belong to no quarter and count
  // nowhere.
};
OMBRELITH_RECORD(AgentWeek::Total, agent, project, minutes, cpuTotal, peakMemory, days);
OMBRELITH_RECORD(AgentWeek::Stretch, agent, project, start, end, minutes);

}  // namespace ombrelith::core
