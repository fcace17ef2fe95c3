#pragma once

// The demonstration cast: eight apps with their processes and typical loads,
// coding agents working fixed weekly shifts, three running agent sessions and
// four sample alerts. Everything the demonstration shows about apps comes from
// here, so every page tells the same story.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/AgentSession.h"
#include "Core/Developer/AgentSource.h"
#include "Core/Developer/AgentUsage.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Alert.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::simulated {

struct AppProfile {
  core::AppIdentity identity;
  std::vector<std::string> processNames;
  double cpuWeight = 0;  // relative share of the machine's processor
  std::uint64_t memoryBytes = 0;
  double diskWriteBPS = 0;
  double netInBPS = 0;

  friend bool operator==(const AppProfile&, const AppProfile&) = default;
};

namespace SimulatedCatalog {

// The processes of catalog app i have the ids firstPID + pidStride × i + k.
inline constexpr std::int32_t firstPID = 400;
inline constexpr std::int32_t pidStride = 100;

// The eight apps, built once; the last is the machine itself.
const std::vector<AppProfile>& apps();

// The process ids of the first app with that bundle id; empty when none has.
std::vector<std::int32_t> pids(std::string_view bundleID);

// The first app of that name, else a bare identity of kind other.
core::AppIdentity identity(std::string_view name);

// The machine as the sample alerts name it (not a catalog entry).
core::AppIdentity machineIdentity();

}  // namespace SimulatedCatalog

namespace SimulatedAgentHistory {

// One row per quarter hour in [from, to) and per shift working then; rows by
// time, and within a quarter in shift order.
std::vector<core::AgentUsage> usage(core::Date from, core::Date to, const core::LocalCalendar& calendar);

}  // namespace SimulatedAgentHistory

// Three agent sessions made against the clock on every call.
class SimulatedAgentSource final : public core::AgentSource {
 public:
  explicit SimulatedAgentSource(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessions() override;

 private:
  const core::WallClock& clock_;
};

namespace SimulatedAlerts {

// The four sample alerts, each with a fresh id.
std::vector<core::Alert> samples(core::Date now);

}  // namespace SimulatedAlerts

}  // namespace ombrelith::simulated
