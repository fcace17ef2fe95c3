#pragma once

// Short spoken texts about the recorded history: a day's story, what is out
// of the ordinary today, the week's build times and the week's coding-agent
// time. Pure: the callers read the history and pass the results in with a
// locale (an ICU name; empty means the current one).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Developer/AgentUsage.h"
#include "Core/Developer/ProjectBuilds.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::readouts::HistorySummaries {

// Time in use, then the slowdowns, alerts (by the counts the alert events
// carry) and crashes (hangs among them), then the agents' time from a minute.
std::string day(const core::DayStoryResult& story, bool isToday, std::string_view locale = {});

// The finding's own sentence ("35% of the processor today; it's usually
// idle"), as the report texts word it in the current locale.
using UnusualDetail = std::function<std::string(const core::UnusualUsage&)>;

// While the baselines still learn (days left of 1 or more) says so;
// otherwise one line per finding, "<app>: <detail>.", joined by line feeds.
std::string unusual(const std::vector<core::UnusualUsage>& findings, std::int64_t daysLeftToLearn,
                    const UnusualDetail& detail, std::string_view locale = {});

// How many builds in how many projects, then each project whose builds got
// markedly slower, with its median now and before.
std::string builds(const std::vector<core::ProjectBuilds>& projects, std::int64_t builds, std::string_view locale = {});

// The agents' total time (agents running in the same quarter-hour counted
// once), with the busiest project and its busiest agent when it has a name.
std::string agents(const std::vector<core::AgentUsage>& rows, std::string_view locale = {});

// The two duration texts: narrow units, at most two of them, zero units left
// out, the rest rounded into the smallest unit shown ("2h 5m", "45s").
std::string hoursMinutes(double seconds, std::string_view locale = {});
std::string hoursMinutesSeconds(double seconds, std::string_view locale = {});

}  // namespace ombrelith::readouts::HistorySummaries
