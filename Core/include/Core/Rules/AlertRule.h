#pragma once

// The rules an alert can fire under, named by their stored text. The case
// order is fixed: allCases<AlertRule>() and every list of rules keep it.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

enum class AlertRule {
  // Judged on each app's recent activity.
  highCPU,
  growingMemory,
  heavyDisk,
  heavyNetwork,
  // Judged on readings of the whole machine (some still name an app).
  accessoryBatteryLow,
  diskFilling,
  diskLow,
  appCrashing,
  notSleeping,
  overheating,
  connectionLost,
  hotspotData,
  runawayProcess,
  outOfTheOrdinary,
  agentLongSession,
  agentMemory,
  newStartupItem,
  dataBudget,
  vulnerableSoftware,
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::AlertRule> {
  using R = ombrelith::core::AlertRule;
  static constexpr std::array<std::pair<R, std::string_view>, 19> values{{
      {R::highCPU, "highCPU"},
      {R::growingMemory, "growingMemory"},
      {R::heavyDisk, "heavyDisk"},
      {R::heavyNetwork, "heavyNetwork"},
      {R::accessoryBatteryLow, "accessoryBatteryLow"},
      {R::diskFilling, "diskFilling"},
      {R::diskLow, "diskLow"},
      {R::appCrashing, "appCrashing"},
      {R::notSleeping, "notSleeping"},
      {R::overheating, "overheating"},
      {R::connectionLost, "connectionLost"},
      {R::hotspotData, "hotspotData"},
      {R::runawayProcess, "runawayProcess"},
      {R::outOfTheOrdinary, "outOfTheOrdinary"},
      {R::agentLongSession, "agentLongSession"},
      {R::agentMemory, "agentMemory"},
      {R::newStartupItem, "newStartupItem"},
      {R::dataBudget, "dataBudget"},
      {R::vulnerableSoftware, "vulnerableSoftware"},
  }};
};

// ---- What each rule is ---------------------------------------------------------

namespace ombrelith::core {

// The four rules judged on each app's recent activity, in case order.
inline constexpr std::array<AlertRule, 4> appRules{AlertRule::highCPU, AlertRule::growingMemory, AlertRule::heavyDisk,
                                                   AlertRule::heavyNetwork};

// The other fifteen, judged on readings of the whole machine, in case order.
inline constexpr std::array<AlertRule, 15> systemRules{
    AlertRule::accessoryBatteryLow, AlertRule::diskFilling,      AlertRule::diskLow,
    AlertRule::appCrashing,         AlertRule::notSleeping,      AlertRule::overheating,
    AlertRule::connectionLost,      AlertRule::hotspotData,      AlertRule::runawayProcess,
    AlertRule::outOfTheOrdinary,    AlertRule::agentLongSession, AlertRule::agentMemory,
    AlertRule::newStartupItem,      AlertRule::dataBudget,       AlertRule::vulnerableSoftware,
};

constexpr bool isPerApp(AlertRule rule) { return rule <= AlertRule::heavyNetwork; }

// The rule's display name, looked up afresh on every call.
std::string title(AlertRule rule);

// The recorded metric an alert of the rule is filed under.
Metric metric(AlertRule rule);

// The factory settings of a rule. Thresholds are in the rule's own unit:
// percent CPU, bytes of growth, bytes per second, percent battery, days,
// bytes free, crashes a day, minutes of the last ten, seconds offline, bytes,
// minutes, times an app's usual day, hours, percent of the budget; 0 where
// the rule has no figure.
bool isEnabledByDefault(AlertRule rule);
double defaultThreshold(AlertRule rule);
Duration defaultWindow(AlertRule rule);

}  // namespace ombrelith::core
