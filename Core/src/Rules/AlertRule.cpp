#include "Core/Rules/AlertRule.h"

#include <chrono>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

namespace {

using std::chrono::seconds;

struct RuleFacts {
  Metric metric;
  bool enabled;
  double threshold;
  Duration window;
};

constexpr RuleFacts facts(AlertRule rule) {
  switch (rule) {
    case AlertRule::highCPU: return {Metric::cpu, true, 70, seconds(600)};
    case AlertRule::growingMemory: return {Metric::memory, true, 1'073'741'824, seconds(3'600)};
    case AlertRule::heavyDisk: return {Metric::diskWrite, true, 50'000'000, seconds(300)};
    case AlertRule::heavyNetwork: return {Metric::netIn, true, 10'000'000, seconds(300)};
    case AlertRule::accessoryBatteryLow: return {Metric::batteryLevel, true, 15, seconds(0)};
    case AlertRule::diskFilling: return {Metric::diskFree, true, 14, seconds(0)};
    case AlertRule::diskLow: return {Metric::diskFree, true, 10'000'000'000, seconds(0)};
    case AlertRule::appCrashing: return {Metric::cpu, true, 3, seconds(86'400)};
    case AlertRule::notSleeping: return {Metric::batteryLevel, true, 0, seconds(0)};
    case AlertRule::overheating: return {Metric::thermalPressure, true, 5, seconds(600)};
    case AlertRule::connectionLost: return {Metric::netIn, false, 60, seconds(0)};
    case AlertRule::hotspotData: return {Metric::netIn, true, 200'000'000, seconds(600)};
    case AlertRule::runawayProcess: return {Metric::cpu, true, 10, seconds(0)};
    case AlertRule::outOfTheOrdinary: return {Metric::cpu, true, 4, seconds(0)};
    case AlertRule::agentLongSession: return {Metric::cpu, false, 4, seconds(0)};
    case AlertRule::agentMemory: return {Metric::memory, true, 8'589'934'592, seconds(0)};
    case AlertRule::newStartupItem: return {Metric::cpu, true, 0, seconds(0)};
    case AlertRule::dataBudget: return {Metric::netIn, true, 80, seconds(0)};
    case AlertRule::vulnerableSoftware: return {Metric::cpu, true, 0, seconds(0)};
  }
  return {Metric::cpu, false, 0, seconds(0)};
}

}  // namespace

std::string title(AlertRule rule) {
  switch (rule) {
    // Translators: alert rule name.
    case AlertRule::highCPU: return localized("High CPU");
    // Translators: alert rule name.
    case AlertRule::growingMemory: return localized("Growing memory");
    // Translators: alert rule name: an app writing a lot to disk.
    case AlertRule::heavyDisk: return localized("Heavy disk");
    // Translators: alert rule name: an app using a lot of network.
    case AlertRule::heavyNetwork: return localized("Heavy network");
    // Translators: alert rule name: AirPods, mouse…
    case AlertRule::accessoryBatteryLow: return localized("Accessory battery low");
    // Translators: alert rule name.
    case AlertRule::diskFilling: return localized("Disk filling up");
    // Translators: alert rule name.
    case AlertRule::diskLow: return localized("Disk space low");
    // Translators: alert rule name.
    case AlertRule::appCrashing: return localized("App keeps crashing");
    // Translators: alert rule name.
    case AlertRule::notSleeping: return localized("Computer awake all night");
    // Translators: alert rule name.
    case AlertRule::overheating: return localized("Computer running hot");
    // Translators: alert rule name: the internet connection dropped.
    case AlertRule::connectionLost: return localized("Connection lost");
    // Translators: alert rule name: an app using a lot of data on a connection the system counts as metered.
    case AlertRule::hotspotData: return localized("Data on a metered connection");
    // Translators: alert rule name: a node or python process stuck at full speed or leaking memory.
    case AlertRule::runawayProcess: return localized("Runaway dev process");
    // Translators: alert rule name: an app doing far more than it usually does on this computer.
    case AlertRule::outOfTheOrdinary: return localized("Out of the ordinary");
    // Translators: alert rule name: a coding agent (Claude Code, Codex) running longer than set.
    case AlertRule::agentLongSession: return localized("Long agent session");
    // Translators: alert rule name: a coding agent's processes holding more memory than set.
    case AlertRule::agentMemory: return localized("Agent memory");
    // Translators: alert rule name: something added itself to start with the computer.
    case AlertRule::newStartupItem: return localized("New startup item");
    // Translators: alert rule name: the month's data close to the budget set.
    case AlertRule::dataBudget: return localized("Data budget");
    // Translators: alert rule name: an installed package with known vulnerabilities, or no longer supported.
    case AlertRule::vulnerableSoftware: return localized("Software needing security updates");
  }
  return std::string(toString(rule));
}

Metric metric(AlertRule rule) { return facts(rule).metric; }
bool isEnabledByDefault(AlertRule rule) { return facts(rule).enabled; }
double defaultThreshold(AlertRule rule) { return facts(rule).threshold; }
Duration defaultWindow(AlertRule rule) { return facts(rule).window; }

}  // namespace ombrelith::core
