#include "Core/Developer/AgentUsage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Saturating.h"

namespace ombrelith::core {

namespace {

// Whole multiples of `step` seconds of Unix time. Stays in doubles: no
// conversion to an integer, so no date can overflow one.
Date floored(Date date, double step) {
  const double unix = ReferenceClock::toUnixSeconds(date);
  return ReferenceClock::fromUnixSeconds(std::floor(unix / step) * step);
}

bool isFinite(Date date) { return std::isfinite(referenceSeconds(date)); }

}  // namespace

AgentUsage AgentUsage::merging(const AgentUsage& stored, const AgentUsage& fresh) {
  AgentUsage out = fresh;
  out.minutes = std::max(stored.minutes, fresh.minutes);
  // A NaN total is no count: the other one is kept.
  if (std::isnan(out.cpuTotal) || stored.cpuTotal > out.cpuTotal) out.cpuTotal = stored.cpuTotal;
  out.peakMemory = std::max(stored.peakMemory, fresh.peakMemory);
  return out;
}

Date AgentUsageAccumulator::minuteOf(Date date) { return floored(date, 60); }
Date AgentUsageAccumulator::quarterOf(Date date) { return floored(date, 900); }

bool AgentUsageAccumulator::isNewMinute(Date date) const {
  if (!isFinite(date)) return false;
  return !lastMinute_ || *lastMinute_ != minuteOf(date);
}

void AgentUsageAccumulator::seed(const std::vector<AgentUsage>& rows, Date at) {
  if (!isFinite(at)) return;
  quarter_ = quarterOf(at);
  rows_.clear();
  for (const auto& row : rows)
    if (row.start == *quarter_) rows_[{row.agent, row.project}] = row;
  merging_ = false;
}

void AgentUsageAccumulator::seedFailed(Date at) {
  if (!isFinite(at)) return;
  quarter_ = quarterOf(at);
  rows_.clear();
  merging_ = true;
}

std::vector<AgentUsage> AgentUsageAccumulator::add(const std::vector<AgentSession>& sessions, Date at) {
  if (!isNewMinute(at)) return {};
  lastMinute_ = minuteOf(at);
  const Date quarter = quarterOf(at);
  if (quarter_ != quarter) {
    // Moving on to a later quarter, nothing can be stored for it yet; moving
    // back (the clock was set back) or starting unseeded, something may be.
    merging_ = !quarter_ || quarter < *quarter_;
    quarter_ = quarter;
    rows_.clear();
  }
  if (sessions.empty()) return {};

  struct Minute {
    double cpu = 0;
    std::uint64_t memory = 0;
  };
  std::map<std::pair<std::string, std::string>, Minute> groups;
  for (const auto& session : sessions) {
    auto& group = groups[{session.agent, session.project.value_or("")}];
    if (std::isfinite(session.cpuPercent)) group.cpu += session.cpuPercent;
    group.memory = saturatingAdd(group.memory, session.memoryBytes);
  }
  for (const auto& [key, minute] : groups) {
    auto [it, inserted] = rows_.try_emplace(key, AgentUsage{quarter, key.first, key.second, 0, 0, 0});
    AgentUsage& row = it->second;
    if (row.minutes < std::numeric_limits<std::int64_t>::max()) ++row.minutes;
    row.cpuTotal += minute.cpu;
    row.peakMemory = std::max(row.peakMemory, minute.memory);
  }

  std::vector<AgentUsage> out;
  out.reserve(rows_.size());
  for (const auto& [key, row] : rows_) out.push_back(row);
  return out;
}

OMBRELITH_JSON_FIELDS(AgentUsage);

}  // namespace ombrelith::core
